#pragma once

/* Symbols of the cloud-rendering library are hidden unless marked VELK_API. */
#define VELK_API __attribute__((visibility("default")))
