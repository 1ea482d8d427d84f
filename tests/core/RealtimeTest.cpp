// The audio thread never allocates: every allocation in this test binary is counted while
// processBlock runs.

#include "core/PluginProcessor.h"
#include "support/JuceEnvironment.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
// Counting is off except inside a CountAllocations scope, so the setup, parameter changes and the
// checks themselves may allocate freely.
std::atomic<bool> counting { false };
std::atomic<int> allocations { 0 };

// Every replaced allocation entry point calls this, so it must not allocate itself; it touches
// only the two atomics.
void noteAllocation() noexcept
{
    if (counting.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

// Under a sanitizer its own allocator must serve every call, so only operator new is counted there.
#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
extern "C" void* __libc_malloc (size_t);
// These glibc entry points reach the real allocator directly, so the overrides below can forward
// to them without calling themselves again.
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);

// Replacing malloc as well as operator new also counts allocations that never go through new.
extern "C" void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* pointer, size_t size)
{
    noteAllocation();
    return __libc_realloc (pointer, size);
}
#endif

// The request is counted once here and, where the malloc override is built in, once more through
// std::malloc; only zero versus nonzero matters, so a doubled count is harmless.
void* operator new (size_t size)
{
    noteAllocation();
    // A zero-byte request is raised to 1 so that each call still gets its own non-null pointer,
    // and failure throws as the standard operator new must.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// Array new forwards to the scalar form so it is counted too; frees are never counted.
void* operator new[] (size_t size) { return operator new (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, size_t) noexcept { std::free (p); }
void operator delete[] (void* p, size_t) noexcept { std::free (p); }

namespace
{
// The count is reset before counting is switched on, and the destructor switches it off before the
// assertion's message is built.
struct CountAllocations
{
    CountAllocations()
    {
        allocations = 0;
        counting = true;
    }
    ~CountAllocations() { counting = false; }
};

// The caller gives the plain value, and it is converted to the parameter's normalised form, as a
// host would send it.
void set (OvraAudioProcessor& processor, const char* id, float value)
{
    auto* p = processor.valueTreeState.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

TEST (Realtime, ProcessBlockAllocatesNothingWithEveryBlockOn)
{
    OvraAudioProcessor processor;
    // Switching on every block lets the single run exercise all the processing paths.
    for (const auto* id : { "odOn", "vowelOn", "compOn", "gateOn", "doublerOn", "roomOn", "delayOn", "eqOn", "cabBOn", "delaySync" })
        set (processor, id, 1.0f);
    set (processor, "revSpring", 60.0f);
    set (processor, "eq1k", 6.0f);
    set (processor, "eqLow", -4.0f);
    processor.tunerOn = true;
    // Several block sizes below are larger than the 512 given here, so processBlock has to handle
    // oversized blocks without growing any buffer.
    processor.prepareToPlay (48000.0, 512);

    // At 8192 samples, the noise covers the largest block of 4096.
    const auto noise = ovra::test::whiteNoise (8192, 0.5f, 3);
    juce::AudioBuffer<float> audio (2, 8192);
    juce::MidiBuffer midi;
    int blockIndex = 0;

    // The sizes include a single sample, an odd size and a size that is not a power of two.
    for (const int blockSize : { 1, 17, 64, 512, 1000, 4096 })
    {
        SCOPED_TRACE (blockSize);
        // blockIndex keeps running across sizes, so the modulo-driven values differ per size; e.g.
        // for size 17 the channel change lands on blockIndex 28, which sets channel 1.
        for (int repeat = 0; repeat < 24; ++repeat, ++blockIndex)
        {
            // Changes that start crossfades and moves, made between blocks as a host would.
            if (repeat == 4)
                set (processor, "channel", (float) (blockIndex % 3));
            if (repeat == 8)
                set (processor, "eqPos", (float) (blockIndex % 2));
            if (repeat == 12)
                set (processor, "bypass", 1.0f);
            if (repeat == 16)
                set (processor, "bypass", 0.0f);
            if (repeat == 20)
                set (processor, "gain", (float) (repeat % 10));

            // processBlock works in place, so each block is refilled with the same noise.
            for (int c = 0; c < 2; ++c)
                audio.copyFrom (c, 0, noise.data(), blockSize);
            // The wrapper is built outside the counted scope, so whatever its construction does is
            // not charged to processBlock.
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, 0, blockSize);
            {
                CountAllocations scope;
                processor.processBlock (block, midi);
            }
            // Stops at the first block that allocated and names it.
            ASSERT_EQ (allocations.load(), 0) << "block " << blockIndex;
        }
    }
}
} // namespace
