// Signals emitted by an extension from several threads reach connected callables, and waits
// with a timeout see them.
#include <chrono>

#include "HostFixture.h"

using namespace godot;

namespace vxtest {
namespace {

using HostSignalsConcurrency = HostFixture;

TEST_F(HostSignalsConcurrency, EmissionsFromThreadsAreAllDelivered) {
    auto rec = host->record_signal(probe, "ticked");
    ASSERT_NE(rec, nullptr);
    host->call(probe, "emit_from_threads", {Variant(4), Variant(50)});
    ASSERT_TRUE(rec->wait_for(200, std::chrono::milliseconds(2000)));
    int per_thread[4] = {0, 0, 0, 0};
    for (const Array &args : rec->emissions()) {
        ASSERT_EQ(args.size(), 1);
        Dictionary d = args[0];
        per_thread[(int64_t)d["thread"]]++;
    }
    for (int n : per_thread) EXPECT_EQ(n, 50);
}

TEST_F(HostSignalsConcurrency, WaitTimesOutWhenNothingComes) {
    auto rec = host->record_signal(probe, "ticked");
    EXPECT_FALSE(rec->wait_for(1, std::chrono::milliseconds(20)));
}

TEST_F(HostSignalsConcurrency, UnknownSignalIsReportedNotFatal) {
    EXPECT_EQ(host->record_signal(probe, "nope"), nullptr);
    EXPECT_TRUE(host->log_contains("Attempt to connect nonexistent signal 'nope'"));
    EXPECT_EQ(probe->emit_signal("nope"), ERR_UNAVAILABLE);
}

} // namespace
} // namespace vxtest
