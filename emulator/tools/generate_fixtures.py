#!/usr/bin/python3
"""Writes a fixture with many devices: generate_fixtures.py --devices 10000 --groups 500 --out big.json

Starts from the default fixture (accounts, configuration) and replaces its groups and devices.
--all-running makes every device a running phone; --stream-type N gives all of them one back-end;
--light-phones lets their simulated phones stream in light mode (many at once on one machine).
"""
import argparse
import json
import os

_STATUSES = [(1, 100)] * 8 + [(1, 101), (1, 119), (2, 100), (1, 110)]


def generate(base, devices, groups, user_id, all_running=False, stream_type=0, light_phones=False):
    base = dict(base)
    base["groups"] = [{"groupId": 1000 + g, "groupName": f"分组 {g + 1}", "groupPadCount": 0, "userId": user_id}
                      for g in range(groups)]
    base["devices"] = []
    for i in range(devices):
        status, cvm = (1, 100) if all_running else _STATUSES[i % len(_STATUSES)]
        device = {
            "padCode": f"GEN{i:06d}", "equipmentId": 500000 + i, "userId": user_id,
            "groupId": 1000 + i % groups, "padName": f"Phone {i + 1}", "status": status, "cvmStatus": cvm,
            "streamType": 1 + i % 4, "configName": ["Pixel 7", "Galaxy S23", "Mi 13"][i % 3],
            "goodMonthName": ["Android 12", "Android 13"][i % 2], "countryCode": ["US", "DE", "JP", "BR"][i % 4],
            "supplierType": ["5", "6", "9"][i % 3], "imageVersion": 100 + i % 5,
        }
        if stream_type:
            device["streamType"] = stream_type
        if light_phones:
            device["phoneMedia"] = {"light": True}
        base["devices"].append(device)
    return base


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--devices", type=int, default=10000)
    parser.add_argument("--groups", type=int, default=500)
    parser.add_argument("--base", default=os.path.join(here, "..", "fixtures", "default.json"))
    parser.add_argument("--user-id", type=int, default=10001)
    parser.add_argument("--out", required=True)
    parser.add_argument("--all-running", action="store_true")
    parser.add_argument("--stream-type", type=int, default=0)
    parser.add_argument("--light-phones", action="store_true")
    args = parser.parse_args()
    with open(args.base, encoding="utf-8") as f:
        base = json.load(f)
    with open(args.out, "w", encoding="utf-8") as f:
        json.dump(generate(base, args.devices, max(1, args.groups), args.user_id, args.all_running,
                           args.stream_type, args.light_phones), f, ensure_ascii=False)


if __name__ == "__main__":
    main()
