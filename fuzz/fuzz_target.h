// The entry point that every fuzz target defines and that libFuzzer, or replay_main.cpp in the test
// builds, calls with one input.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
