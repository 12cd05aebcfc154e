// The software model of the extended format against the x87 itself, bit for bit: the walk of
// the tree, random operands across every exponent, and constructed cases that sit exactly on
// or beside a rounding point of either rounding. Runs where long double is the x87's format.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "engine/extended_model.h"
#include "engine/float_bits.h"
#include "engine/step_extended.h"
#include "engine/wide.h"
#include "platform/services/random.h"
#include "tree/file_scope.h"
#include "tree/table.h"

namespace {

std::uint32_t bits(float f) { return engine::float_bits(f); }

float x87_expression(float m1, float v1, float m2, float v2, float add) {
    return static_cast<long double>(m1) * v1 + static_cast<long double>(m2) * v2 + add;
}

std::int16_t x87_logical(std::int16_t scale, float v, std::int16_t offset) {
    const long double value = static_cast<long double>(scale) * v + offset;
    if (!(value > -32769.0L && value < 32768.0L)) return INT16_MIN;
    return static_cast<std::int16_t>(std::truncl(value));
}

class extended_model : public ::testing::Test {
protected:
    void SetUp() override {
        if (!engine::is_extended_format<long double>) GTEST_SKIP() << "no x87 to compare with here";
    }

    // Both 128-bit integer types the model can use give the x87's float.
    static void expect_expression(float m1, float v1, float m2, float v2, float add) {
        const std::uint32_t expected = bits(x87_expression(m1, v1, m2, v2, add));
        ASSERT_EQ(bits(engine::model::expression<engine::wide>(m1, v1, m2, v2, add)), expected)
            << m1 << " * " << v1 << " + " << m2 << " * " << v2 << " + " << add;
        ASSERT_EQ(bits(engine::model::expression<engine::limbs128>(m1, v1, m2, v2, add)), expected)
            << "(limbs) " << m1 << " * " << v1 << " + " << m2 << " * " << v2 << " + " << add;
    }
    static void expect_logical(std::int16_t scale, float v, std::int16_t offset) {
        const std::int16_t expected = x87_logical(scale, v, offset);
        ASSERT_EQ(engine::model::logical<engine::wide>(scale, v, offset), expected)
            << scale << " * " << v << " + " << offset;
        ASSERT_EQ(engine::model::logical<engine::limbs128>(scale, v, offset), expected)
            << scale << " * " << v << " + " << offset;
    }
};

TEST_F(extended_model, follows_every_step_of_the_tree_walk) {
    // The plain loop's walk, each expression and coordinate in the model and in the x87.
    tree::set_transform_table();
    using namespace tree::file_scope;
    std::uint32_t state = 1;
    float px = 0, py = 0;
    for (int n = 0; n < 3000000; ++n) {
        state = platform::next_rand_state(state);
        const int map = tree::pick_map(platform::rand_value(state));
        expect_expression(a[map], px, b[map], py, e[map]);
        expect_expression(c[map], px, d[map], py, f[map]);
        const float nx = x87_expression(a[map], px, b[map], py, e[map]);
        py = x87_expression(c[map], px, d[map], py, f[map]);
        px = nx;
        expect_logical(xscale, px, xoffset);
        expect_logical(yscale, py, yoffset);
        if (HasFatalFailure()) return;
    }
}

TEST_F(extended_model, agrees_on_random_operands_across_every_exponent) {
    std::mt19937 random(1234);
    std::uniform_int_distribution<std::uint32_t> any_bits;
    std::uniform_int_distribution<int> exponent_spread(-30, 30);
    const auto any_finite = [&] {
        float f;
        do f = engine::float_from_bits(any_bits(random));
        while (!std::isfinite(f));
        return f;
    };
    for (int n = 0; n < 1000000; ++n) {
        // Any finite floats (subnormal, huge, signed zero); then operands of nearby sizes and
        // either sign, where sums cancel and round.
        expect_expression(any_finite(), any_finite(), any_finite(), any_finite(), any_finite());
        const float base =
            std::ldexp(1.0f + static_cast<float>(any_bits(random) & 0x7FFFFF) * 0x1p-23f, exponent_spread(random));
        const auto near = [&] {
            const float sign = any_bits(random) & 1 ? -1.0f : 1.0f;
            return sign * std::ldexp(1.0f + static_cast<float>(any_bits(random) & 0x7FFFFF) * 0x1p-23f,
                                     exponent_spread(random) / 3);
        };
        expect_expression(near(), base, near(), base, near() * base);
        expect_logical(static_cast<std::int16_t>(any_bits(random)), any_finite(),
                       static_cast<std::int16_t>(any_bits(random)));
        expect_logical(750, near() * 0.25f, -160);
        if (HasFatalFailure()) return;
    }
}

TEST_F(extended_model, rounds_twice_on_the_rounding_points_of_both_formats) {
    // Products and addends of 1 and of powers of two at and around the two rounding positions
    // below 1: the float's (2^-23, 2^-24, 2^-25) and the extended format's (2^-63, 2^-64,
    // 2^-65), with odd multiples so that sums land on, just beside, or exactly halfway
    // between two representable values.
    const float units[] = {1.0f,     0x1p-22f, 0x1p-23f, 0x1p-24f, 0x1p-25f, 0x1p-40f, 0x1p-62f,
                           0x1p-63f, 0x1p-64f, 0x1p-65f, 0x1p-66f, 0x1p-70f, 0.0f};
    const float multiples[] = {1.0f, 3.0f, -1.0f, -3.0f, 1.0f + 0x1p-23f, -(1.0f + 0x1p-23f)};
    int cases = 0;
    for (const float u1 : units)
        for (const float k1 : multiples)
            for (const float u2 : units)
                for (const float k2 : multiples)
                    for (const float u3 : units)
                        for (const float k3 : {1.0f, -1.0f, 3.0f}) {
                            expect_expression(1.0f + u1 * k1, 1.0f, u2, k2, u3 * k3);
                            expect_expression(-1.0f, 1.0f + u1, u2 * k2, 1.0f, u3 * k3);
                            ++cases;
                            if (HasFatalFailure()) return;
                        }
    // The classic double rounding: 1 + 2^-24 is exact in 64 bits and ties to even as a float,
    // though the exact 1 + 2^-24 + 2^-70 lies above the tie.
    EXPECT_EQ(engine::model::expression(1.0f, 1.0f, 0x1p-24f, 1.0f, 0x1p-70f), 1.0f);
    EXPECT_EQ(engine::model::expression(1.0f, 1.0f, 0x1p-24f, 1.0f, 0x1p-50f), 1.0f + 0x1p-23f);
    // Signed zeros: -0 only where both sums are -0.
    EXPECT_EQ(bits(engine::model::expression(-0.0f, 1.0f, 0.0f, -1.0f, -0.0f)), bits(-0.0f));
    EXPECT_EQ(bits(engine::model::expression(1.0f, 1.0f, -1.0f, 1.0f, 0.0f)), bits(0.0f));
    EXPECT_GT(cases, 50000);
}

long double as_long_double(engine::model::value v) {
    const long double magnitude = std::ldexp(static_cast<long double>(v.significand), v.exponent);
    return v.negative ? -magnitude : magnitude;
}

TEST_F(extended_model, rounds_each_sum_to_64_bits_as_the_x87) {
    // The sums themselves, before the store to a float hides most of their last bits: both
    // sums of m1 v1 + m2 v2 + add, where add may dwarf the first sum so that its low bits fall
    // off the end (the sticky bit of the model decides the rounding then).
    std::mt19937 random(99);
    std::uniform_int_distribution<std::uint32_t> any_bits;
    std::uniform_int_distribution<int> exponent(-90, 90);
    const auto operand = [&] {
        const float sign = any_bits(random) & 1 ? -1.0f : 1.0f;
        return sign *
               std::ldexp(1.0f + static_cast<float>(any_bits(random) & 0x7FFFFF) * 0x1p-23f, exponent(random) / 4);
    };
    const auto check = [](float m1, float v1, float m2, float v2, float add) {
        using namespace engine::model;
        const long double first = static_cast<long double>(m1) * v1 + static_cast<long double>(m2) * v2;
        const long double second = first + add;
        const value model_first = sum(product(from_float(m1), from_float(v1)), product(from_float(m2), from_float(v2)));
        const value model_second = sum(model_first, from_float(add));
        ASSERT_EQ(as_long_double(model_first), first) << m1 << " " << v1 << " " << m2 << " " << v2;
        ASSERT_EQ(as_long_double(model_second), second) << m1 << " " << v1 << " " << m2 << " " << v2 << " + " << add;
        ASSERT_EQ(as_long_double(sum<engine::limbs128>(model_first, from_float(add))), second);
    };
    // 1 + 2^-63 is exact in 64 bits; beside 2^64 its last bit lies past the end, just above
    // the tie, and rounds up (without it, the tie would go to even, down).
    check(1.0f, 1.0f, 0x1p-63f, 1.0f, 0x1p64f);
    check(1.0f, 1.0f, 0x1p-63f, 1.0f, -0x1p64f);
    check(-1.0f, 1.0f, -0x1p-63f, 1.0f, 0x1p64f);
    for (int n = 0; n < 1000000 && !HasFatalFailure(); ++n) {
        const float m1 = operand(), v1 = operand(), m2 = operand(), v2 = operand();
        const float add = std::ldexp(operand(), static_cast<int>(any_bits(random) % 140) - 70);
        check(m1, v1, m2, v2, add);
    }
}

TEST_F(extended_model, truncates_the_coordinate_at_the_edges_of_its_range) {
    // clang-format off
    const struct {
        std::int16_t scale;
        float v;
        std::int16_t offset;
    } cases[] = {
        {750, 0.0f, -160},        {750, -0.0f, 0},          {750, 1e-30f, -160},      {-750, 1e-30f, -160},
        {1, 32767.5f, 0},         {1, 32768.0f, 0},         {1, -32768.5f, 0},        {1, -32769.0f, 0},
        {32767, 1.0f, 1},         {-32768, 1.0f, -1},       {-32768, 1.0f, 0},        {750, 0.2133333f, -160},
        {750, 0x1p-100f, -1},     {750, -0x1p-100f, 1},     {1, 0x1p-149f, 0},        {2, 16383.75f, 0},
    };
    // clang-format on
    for (const auto& c : cases) expect_logical(c.scale, c.v, c.offset);
}

// The whole of the longest walk, 4294967295 steps: minutes, so only when asked for
// (--gtest_also_run_disabled_tests).
TEST_F(extended_model, DISABLED_follows_every_step_of_the_longest_walk) {
    tree::set_transform_table();
    using namespace tree::file_scope;
    std::uint32_t state = 1;
    float px = 0, py = 0;
    for (std::uint64_t n = 0; n < 4294967295u; ++n) {
        state = platform::next_rand_state(state);
        const int map = tree::pick_map(platform::rand_value(state));
        const float nx = x87_expression(a[map], px, b[map], py, e[map]);
        const float ny = x87_expression(c[map], px, d[map], py, f[map]);
        ASSERT_EQ(bits(engine::model::expression(a[map], px, b[map], py, e[map])), bits(nx)) << "step " << n;
        ASSERT_EQ(bits(engine::model::expression(c[map], px, d[map], py, f[map])), bits(ny)) << "step " << n;
        px = nx;
        py = ny;
        ASSERT_EQ(engine::model::logical(xscale, px, xoffset), x87_logical(xscale, px, xoffset)) << "step " << n;
        ASSERT_EQ(engine::model::logical(yscale, py, yoffset), x87_logical(yscale, py, yoffset)) << "step " << n;
    }
}

// The significand's width as arithmetic finds it: the first n for which 1 + 2^-n rounds to 1,
// less one.
template <typename T>
int measured_digits() {
    volatile T one = 1, step = 1;
    int digits = 0;
    while (one + step != one) {
        step = step / 2;
        ++digits;
    }
    return digits;
}

TEST(extended_format, is_told_by_its_significand_not_its_size) {
    EXPECT_EQ(engine::is_extended_format<long double>, measured_digits<long double>() == 64);
    EXPECT_FALSE(engine::is_extended_format<double>);
    EXPECT_EQ(measured_digits<double>(), 53);
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_TRUE(engine::is_extended_format<long double>);  // the x87's
#elif defined(__aarch64__)
    EXPECT_FALSE(engine::is_extended_format<long double>);  // IEEE quad, 16 bytes like the x87's
    EXPECT_EQ(sizeof(long double), 16u);
#endif
}

TEST(truncate_to_int16, cuts_toward_zero_from_the_extended_value) {
    if (!engine::is_extended_format<long double>) GTEST_SKIP() << "long double is not the extended format here";
    const struct {
        long double value;
        int expected;
    } cases[] = {{5.0L, 5},
                 {5.0L - 0x1p-61L, 4},  // the nearest double is 5.0
                 {-5.0L + 0x1p-61L, -4},
                 {5.0L + 0x1p-61L, 5},
                 {-0.5L, 0},
                 {0.75L, 0},
                 {-160.0L + 0x1p-56L, -159},
                 {32767.9L, 32767},
                 {-32768.5L, -32768},
                 {32768.0L, INT16_MIN},
                 {-32769.0L, INT16_MIN},
                 {__builtin_nanl(""), INT16_MIN}};
    for (const auto& c : cases)
        EXPECT_EQ(engine::truncate_to_int16(c.value), c.expected) << static_cast<double>(c.value);
}

}  // namespace
