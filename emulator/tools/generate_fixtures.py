#!/usr/bin/python3
"""Writes a fixture with many devices: generate_fixtures.py --devices 10000 --groups 500 --out big.json

Starts from the default fixture (accounts, configuration) and replaces its groups and devices.
"""
import argparse
import json
import os

_STATUSES = [(1, 100)] * 8 + [(1, 101), (1, 119), (2, 100), (1, 110)]


def generate(base, devices, groups, user_id):
    base = dict(base)
    base["groups"] = [{"groupId": 1000 + g, "groupName": f"分组 {g + 1}", "groupPadCount": 0, "userId": user_id}
                      for g in range(groups)]
    base["devices"] = []
    for i in range(devices):
        status, cvm = _STATUSES[i % len(_STATUSES)]
        base["devices"].append({
            "padCode": f"GEN{i:06d}", "equipmentId": 500000 + i, "userId": user_id,
            "groupId": 1000 + i % groups, "padName": f"Phone {i + 1}", "status": status, "cvmStatus": cvm,
            "streamType": 1 + i % 4, "configName": ["Pixel 7", "Galaxy S23", "Mi 13"][i % 3],
            "goodMonthName": ["Android 12", "Android 13"][i % 2], "countryCode": ["US", "DE", "JP", "BR"][i % 4],
            "supplierType": ["5", "6", "9"][i % 3], "imageVersion": 100 + i % 5,
        })
    return base


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--devices", type=int, default=10000)
    parser.add_argument("--groups", type=int, default=500)
    parser.add_argument("--base", default=os.path.join(here, "..", "fixtures", "default.json"))
    parser.add_argument("--user-id", type=int, default=10001)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    with open(args.base, encoding="utf-8") as f:
        base = json.load(f)
    with open(args.out, "w", encoding="utf-8") as f:
        json.dump(generate(base, args.devices, max(1, args.groups), args.user_id), f, ensure_ascii=False)


if __name__ == "__main__":
    main()
