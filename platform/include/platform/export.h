#pragma once

// The platform layer is its own shared library; these are its public names.
#define PLATFORM_API __attribute__((visibility("default")))
