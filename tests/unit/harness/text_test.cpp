#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "harness/text.hpp"

// The public headers' own text type stands in for std::string_view in case
// descriptors and messages; each row holds it against std::string_view's
// answer for the same call.
TEST(text, cuts_and_searches_as_a_string_view_does) {
    constexpr std::string_view sample = "a{}b";
    const harness::text t = sample;
    struct cut {
        std::size_t from, count;
    };
    for (const cut c :
         {cut{0, 2}, cut{1, harness::text::npos}, cut{3, 5}, cut{4, 1}, cut{4, harness::text::npos}, cut{9, 1}}) {
        const std::size_t from = c.from > sample.size() ? sample.size() : c.from;
        EXPECT_EQ(std::string_view(t.substr(c.from, c.count)), sample.substr(from, c.count))
            << "from " << c.from << ", count " << c.count;
    }
    for (const std::size_t from : {0u, 1u, 2u, 3u, 4u}) EXPECT_EQ(t.find('}', from), sample.find('}', from)) << from;
    EXPECT_EQ(t.find('a', 1), harness::text::npos);
    EXPECT_TRUE(t == std::string("a{}b"));
    EXPECT_FALSE(t == std::string("a{}"));
    EXPECT_EQ(harness::text().data(), nullptr);  // never given, unlike an empty text
    EXPECT_NE(harness::text("").data(), nullptr);
}
