// An outside project's suite, written the way harness/README.md teaches:
// cases that register themselves, the prefixed checks beside a class that
// has a `require` of its own, reports of the project's own values (checked
// by should-fail cases that name the report they expect; the report of
// every kind of value is checks_test.cpp's), a worker thread and a
// benchmark; the exception checks, the checks that let a case go on, a
// case with sections and a typed case.

#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness/bench.hpp"
#include "harness/case.hpp"
#include "harness/checks.hpp"
#include "harness/main.hpp"
#include "harness/section.hpp"
#include "harness/thread.hpp"

// The code under test: a tiny stock ledger.
struct quantity {
    int units;
    bool operator==(const quantity&) const = default;
};
std::ostream& operator<<(std::ostream& out, const quantity& q) {
    return out << q.units << " units";
}

class ledger {
public:
    void add(int units) { entries_.push_back(units); }
    void take(int units) {
        if (!require(units)) throw std::out_of_range("only " + std::to_string(total().units) + " left");
        entries_.push_back(-units);
    }
    // The project's own `require`, which the harness's macros leave alone.
    bool require(int units) const { return total().units >= units; }
    quantity total() const {
        int sum = 0;
        for (int units : entries_) sum += units;
        return {sum};
    }
    const std::vector<int>& entries() const { return entries_; }

private:
    std::vector<int> entries_;
};

int main(int argc, char** argv) {
    harness::test_main(argc, argv);  // every registered case, by name
    return 0;
}

HARNESS_CASE(ledger_adds_up) {
    ledger stock;
    stock.add(3);
    stock.add(4);
    HARNESS_REQUIRE(stock.require(7));
    HARNESS_REQUIRE_EQUAL(stock.total(), quantity{7});
    HARNESS_REQUIRE_EQUAL(stock.entries(), (std::vector<int>{3, 4}), "entries of {}", stock.total());
}

HARNESS_CASE(ledger_counts_on_workers) {
    ledger stock;
    harness::thread worker([&stock] {
        stock.add(2);
        HARNESS_REQUIRE_EQUAL(stock.total().units, 2);
    });
    worker.join();
}

// A container, laid out differently in the debug-mode build of this suite.
HARNESS_SHOULD_FAIL(reports_vectors, "  left: [1, 2, 3]\n right: [1, 2]") {
    HARNESS_REQUIRE_EQUAL((std::vector<int>{1, 2, 3}), (std::vector<int>{1, 2}));
}
HARNESS_SHOULD_FAIL(reports_streamable_types, "failed: stock 5 units\n  left: 5 units\n right: 6 units") {
    HARNESS_REQUIRE_EQUAL(quantity{5}, quantity{6}, "stock {}", quantity{5});
}
HARNESS_SHOULD_FAIL(reports_failures_on_workers, "  left: 1\n right: 2") {
    harness::thread worker([] { HARNESS_REQUIRE_EQUAL(1, 2); });
    worker.join();
}

HARNESS_IGNORED_CASE(ledger_survives_restart, "needs a database") {}

HARNESS_BENCH(ledger_total)(harness::bench_timer& timer) {
    ledger stock;
    for (int i = 0; i < 100; ++i) stock.add(i);
    timer.iter([&stock] { return stock.total().units; });
}

HARNESS_CASE(ledger_refuses_what_it_lacks) {
    ledger stock;
    stock.add(2);
    HARNESS_REQUIRE_NOTHROW(stock.take(1));
    HARNESS_REQUIRE_THROWS(stock.take(5));
    HARNESS_REQUIRE_THROWS_AS(stock.take(5), std::logic_error);
    HARNESS_REQUIRE_THROWS_WITH(stock.take(5), "only 1 left");
    HARNESS_REQUIRE_THROWS_WITH_AS(stock.take(5), "only 1 left", std::out_of_range);
    HARNESS_CHECK_NOTHROW(stock.take(1));
    HARNESS_CHECK_THROWS(stock.take(1));
    HARNESS_CHECK_THROWS_AS(stock.take(1), std::out_of_range);
    HARNESS_CHECK_THROWS_WITH(stock.take(1), "only 0 left");
    HARNESS_CHECK_THROWS_WITH_AS(stock.take(1), "only 0 left", std::exception);
    HARNESS_CHECK(stock.entries() == std::vector<int>{2, -1, -1});
    HARNESS_CHECK_EQUAL(stock.entries(), std::vector<int>{2, -1, -1});
    HARNESS_CHECK_NOT_EQUAL(stock.total(), quantity{1});
    HARNESS_REQUIRE_NOT_EQUAL(stock.entries(), std::vector<int>{});
}

HARNESS_TYPED_CASE(ledger_sums_any_count, T, int, long long) {
    std::map<T, T> counts{{T{1}, T{2}}};
    HARNESS_REQUIRE_EQUAL(counts, std::map<T, T>{{T{1}, T{2}}});
}

// Reports through the installed package: failures that let the case go on,
// in order (a bare comparison with its operands), and a failed section named
// by its path among passing ones.
HARNESS_SHOULD_FAIL(reports_failures_in_order,
                    "assertion failed: 1 == 2\n  left: 1\n right: 2\nin section `restock / twice`: assertion") {
    HARNESS_CHECK(1 == 2);
    HARNESS_SECTION("restock") {
        HARNESS_SECTION("once") {
            HARNESS_CHECK_EQUAL(1, 1);
        }
        HARNESS_SECTION("twice") {
            HARNESS_REQUIRE_EQUAL(2 * 1, 1 + 2);
        }
        HARNESS_SECTION("after it") {}
    }
}
