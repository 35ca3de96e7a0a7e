#pragma once

// Symbols of the SDK library are hidden unless marked with CORVANE_API.
#define CORVANE_API __attribute__((visibility("default")))
