// Signals emitted by an extension from several threads reach connected callables, and waits
// with a timeout see them.
#include <atomic>
#include <chrono>
#include <thread>

#include "HostFixture.h"
#include "platform/godot/gd_host_helpers.h"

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

TEST_F(HostSignalsConcurrency, DeferredConnectionsRunOnTheMainThreadAtTheFrameEnd) {
    const std::thread::id main = std::this_thread::get_id();
    std::atomic<int> on_main{0}, elsewhere{0};
    Callable c = host::callable_from_function([&](const Variant **, int argc) -> Variant {
        EXPECT_EQ(argc, 1);
        (std::this_thread::get_id() == main ? on_main : elsewhere)++;
        return Variant();
    });
    ASSERT_EQ(probe->connect("ticked", c, Object::CONNECT_DEFERRED), OK);
    host->call(probe, "emit_from_threads", {Variant(2), Variant(5)}); // joins its threads
    EXPECT_EQ(on_main.load() + elsewhere.load(), 0);
    EXPECT_EQ(host->deferred_count(), 10u);
    host->run_frames(1);
    EXPECT_EQ(on_main.load(), 10);
    EXPECT_EQ(elsewhere.load(), 0);
    EXPECT_EQ(host->deferred_count(), 0u);
}

TEST_F(HostSignalsConcurrency, CallDeferredFromAnotherThreadRunsAtTheNextFrame) {
    host->call(probe, "clear_events");
    host->call(probe, "note_deferred_from_thread", {Variant("late")});
    EXPECT_EQ(Array(host->call(probe, "get_events")).size(), 0);
    host->run_frames(1);
    Array e = host->call(probe, "get_events");
    ASSERT_EQ(e.size(), 2);
    EXPECT_EQ((String)e[0], String("late"));
    EXPECT_EQ((String)e[1], String("late!"));
    // A call queued for an object freed meanwhile is dropped without an error.
    Node *n = memnew(Node);
    n->call_deferred("set_name", "x");
    memdelete(n);
    host->clear_log();
    EXPECT_EQ(host->flush_deferred(), 0u);
    EXPECT_EQ(host->log().size(), 0u);
}

TEST_F(HostSignalsConcurrency, ThreadSafetyChecksAreSwitchedPerThread) {
    EXPECT_TRUE(host->thread_safety_checks_enabled());
    bool off_there = false;
    std::thread t([&] {
        Thread::set_thread_safety_checks_enabled(false);
        off_there = !host->thread_safety_checks_enabled();
    });
    t.join();
    EXPECT_TRUE(off_there);
    EXPECT_TRUE(host->thread_safety_checks_enabled());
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
