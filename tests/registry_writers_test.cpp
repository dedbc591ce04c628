// The forced-variant tests take their writers from a hand-written list
// (tests/support/writer_variants.h), since each carries test facts of its
// own. A writer the registry builds but the list lacks would have none of
// its variants forced: the list must name every writer of the registry,
// by ID, in the registry's order. ICV_REGISTRY_WRITER_IDS is that order,
// from cmake/code_sets.cmake, separated by ",".
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "generic_iconv/generic_iconv.h"
#include "support/writer_variants.h"

namespace {

std::vector<std::string> registry_writer_ids() {
    std::vector<std::string> ids;
    std::istringstream in(ICV_REGISTRY_WRITER_IDS);
    for (std::string id; std::getline(in, id, ',');)
        ids.push_back(id);
    return ids;
}

TEST(RegistryWriters, TheForcedVariantTestsHaveEveryWriterOfTheRegistry) {
    std::vector<std::string> listed;
    for (const test_support::writer &w : test_support::writers())
        listed.push_back(w.name);
    EXPECT_EQ(listed, registry_writer_ids());
}

}  // namespace
