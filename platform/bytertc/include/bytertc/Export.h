/*
 * Exports marked symbols even from a library built with hidden visibility.
 */
#pragma once

#define BYTERTC_API __attribute__((visibility("default")))
