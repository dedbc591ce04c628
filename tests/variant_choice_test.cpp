// The load-time choice of each writer's conversion call: the first entry of
// its priority list whose features are all active. The features the
// processor reports are read here through the compiler's own CPU model, not
// through the code under test, so that a wrong feature bit or an entry
// dropped from a list shows. ICV_EXPECTED_TIER_CAP names the widest tier
// the CPU tunable (GLIBC_TUNABLES) leaves in this run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "generic_iconv/module_binding.h"
#include "modules/module_call_variant.h"
#include "modules/utf8_to_big5_family_variants.h"
#include "modules/utf8_to_big5_variants.h"
#include "simd/cpu_features.h"

namespace {

// The tiers, narrowest first, and what each needs of the processor.
const std::vector<std::string> tiers = {"portable", "sse2", "avx2", "avx512bw", "avx512-vbmi2"};

int rank_of(const std::string &tier) {
    for (size_t i = 0; i < tiers.size(); ++i)
        if (tiers[i] == tier)
            return static_cast<int>(i);
    ADD_FAILURE() << "unknown tier " << tier;
    return -1;
}

std::string reported_tier() {
#if defined(__x86_64__)
    const bool avx2 = __builtin_cpu_supports("avx") && __builtin_cpu_supports("avx2") &&
                      __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
    const bool bw = avx2 && __builtin_cpu_supports("avx512f") &&
                    __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    const bool vbmi2 =
        bw && __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt");
    // No writer has an AVX-512 BW variant: that tier runs AVX2 code.
    return vbmi2 ? "avx512-vbmi2" : avx2 ? "avx2" : "sse2";
#else
    return "portable";
#endif
}

// The widest tier this run may use: what the processor reports, narrowed
// to the cap that the test's CPU tunable stands for.
std::string expected_tier() {
    std::string tier = reported_tier();
    if (const char *cap = std::getenv("ICV_EXPECTED_TIER_CAP"); cap != nullptr && *cap != 0)
        if (rank_of(cap) < rank_of(tier))
            tier = cap;
    return tier;
}

struct writer_list {
    const char *writer;
    const module_call_variant *variants;
    size_t count;
    std::vector<std::string> tiers_it_has;  // widest first
};

const writer_list lists[] = {
#if defined(__x86_64__)
    {"big5",
     utf8_to_big5_variants,
     utf8_to_big5_variant_count,
     {"avx512-vbmi2", "avx2", "sse2", "portable"}},
    {"cp950",
     utf8_to_cp950_variants,
     utf8_to_cp950_variant_count,
     {"avx512-vbmi2", "avx2", "sse2", "portable"}},
    {"big5hkscs",
     utf8_to_big5hkscs_variants,
     utf8_to_big5hkscs_variant_count,
     {"avx512-vbmi2", "avx2", "sse2", "portable"}},
#else
    {"big5", utf8_to_big5_variants, utf8_to_big5_variant_count, {"portable"}},
    {"cp950", utf8_to_cp950_variants, utf8_to_cp950_variant_count, {"portable"}},
    {"big5hkscs", utf8_to_big5hkscs_variants, utf8_to_big5hkscs_variant_count, {"portable"}},
#endif
};

TEST(VariantChoice, FeaturesNameTheWidestTierReported) {
    EXPECT_EQ(cpu_tier_name(cpu_features()), expected_tier());
}

// The tiers from raw cpuid and xgetbv values, as the reading without the C
// library's feature header decodes them: the bits are those of the
// processor manuals, written out here, so that a wrong bit (VBMI for
// VBMI2, say) fails on any machine.
TEST(VariantChoice, CpuidRegistersGiveTheirTiers) {
    constexpr unsigned popcnt = 1u << 23, osxsave = 1u << 27, avx = 1u << 28;
    constexpr unsigned bmi1 = 1u << 3, avx2 = 1u << 5, bmi2 = 1u << 8, avx512f = 1u << 16,
                       avx512bw = 1u << 30, avx512vl = 1u << 31;
    constexpr unsigned vbmi = 1u << 1, vbmi2 = 1u << 6;
    constexpr unsigned ymm_state = 0x6u, zmm_state = 0xE6u;
    constexpr unsigned leaf1 = popcnt | osxsave | avx;
    constexpr unsigned avx2_ebx = bmi1 | avx2 | bmi2;
    constexpr unsigned avx512_ebx = avx2_ebx | avx512f | avx512bw | avx512vl;
    struct row {
        const char *what;
        unsigned leaf1_ecx, leaf7_ebx, leaf7_ecx, xcr0, tiers;
    };
    const row rows[] = {
        {"everything", leaf1, avx512_ebx, vbmi | vbmi2, zmm_state,
         CPU_AVX2_BMI2 | CPU_AVX512BW | CPU_AVX512VBMI2},
        {"VBMI2 alone", leaf1, avx512_ebx, vbmi2, zmm_state,
         CPU_AVX2_BMI2 | CPU_AVX512BW | CPU_AVX512VBMI2},
        {"VBMI without VBMI2", leaf1, avx512_ebx, vbmi, zmm_state, CPU_AVX2_BMI2 | CPU_AVX512BW},
        {"VBMI2 without POPCNT", osxsave | avx, avx512_ebx, vbmi2, zmm_state,
         CPU_AVX2_BMI2 | CPU_AVX512BW},
        {"zmm state not saved", leaf1, avx512_ebx, vbmi2, ymm_state, CPU_AVX2_BMI2},
        {"no AVX-512 VL", leaf1, avx512_ebx & ~avx512vl, vbmi2, zmm_state, CPU_AVX2_BMI2},
        {"AVX2 machine", leaf1, avx2_ebx, 0, ymm_state, CPU_AVX2_BMI2},
        {"no BMI2", leaf1, avx2_ebx & ~bmi2, 0, ymm_state, 0},
        {"no BMI1", leaf1, avx2_ebx & ~bmi1, 0, ymm_state, 0},
        {"ymm state not saved", leaf1, avx512_ebx, vbmi2, 0x2u, 0},
        {"no OSXSAVE", popcnt | avx, avx512_ebx, vbmi2, zmm_state, 0},
        {"no AVX", popcnt | osxsave, avx512_ebx, vbmi2, zmm_state, 0},
    };
    for (const row &r : rows)
        EXPECT_EQ(ICV_CPU_TIERS_FROM_CPUID(r.leaf1_ecx, r.leaf7_ebx, r.leaf7_ecx, r.xcr0), r.tiers)
            << r.what;
}

TEST(VariantChoice, EachListHoldsItsTiersWidestFirstWithTheirNeeds) {
    // The feature bits nest (a wider one is set only with the narrower), so
    // each tier needs its own bit alone.
    const unsigned needs_of_rank[] = {0, 0, CPU_AVX2_BMI2, CPU_AVX512BW, CPU_AVX512VBMI2};
    for (const writer_list &l : lists) {
        std::vector<std::string> names;
        for (size_t i = 0; i < l.count; ++i) {
            names.push_back(l.variants[i].name);
            const int rank = rank_of(l.variants[i].name);
            if (rank >= 0) {
                EXPECT_EQ(l.variants[i].cpu_needs, needs_of_rank[rank])
                    << l.writer << " " << l.variants[i].name;
            }
        }
        EXPECT_EQ(names, l.tiers_it_has) << l.writer;
    }
}

TEST(VariantChoice, EachWriterChoosesItsWidestEntryThatRunsHere) {
    const int widest = rank_of(expected_tier());
    for (const writer_list &l : lists) {
        const module_call_variant *expected = nullptr;
        for (size_t i = 0; i < l.count && expected == nullptr; ++i)
            if (rank_of(l.variants[i].name) <= widest)
                expected = &l.variants[i];
        ASSERT_NE(expected, nullptr) << l.writer;
        const module_call_variant *chosen = chosen_variant(l.variants, l.count, cpu_features());
        EXPECT_STREQ(chosen->name, expected->name) << l.writer;
    }
}

TEST(VariantChoice, TheLinkedModuleRunsTheChosenCall) {
    // The address of the load-time-bound call is the address it was bound to.
    const module_call bound = &icv_module_iconv;
    const module_call_variant *chosen =
        chosen_variant(utf8_to_big5_variants, utf8_to_big5_variant_count, cpu_features());
    EXPECT_EQ(bound, chosen->call) << "chosen: " << chosen->name;
}

}  // namespace
