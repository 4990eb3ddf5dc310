// The records' own thread against logs that refuse them for a while: a lock another process
// holds, a folder in the log's place. Every record waits, in order, is counted meanwhile, and is
// written once the log takes it; only the end gives up what still waits, and says why.
#include "flash/record_queue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "support/eventually.h"
#include "support/held_log_lock.h"
#include "support/log_records.h"
#include "support/station_source.h"
#include "support/temp_dir.h"

namespace bravik::flash {
namespace {

using namespace std::chrono_literals;

constexpr unsigned RECORDS = 5;

using test::Eventually;

FlashRecord DeviceRecord(unsigned n) {
    FlashRecord record;
    record.Time = std::chrono::system_clock::now();
    record.Device = "/dev/hidraw" + std::to_string(n);
    record.Result = FlashResult::Success;
    return record;
}

class RecordQueueTest : public ::testing::Test {
protected:
    // Adds RECORDS records, jobs 1..RECORDS, and returns once the log refused the first of them
    // (every one then waits).
    void AddAndWaitForRefusal() {
        for (unsigned n = 1; n <= RECORDS; ++n) m_queue.Add(m_writer, DeviceRecord(n), n);
        ASSERT_TRUE(Eventually([&] { return m_queue.Backlog().Count == RECORDS; }))
            << "waiting: " << m_queue.Backlog().Count;
        EXPECT_TRUE(m_queue.Backlog().Error) << "why it waits";
        EXPECT_TRUE(m_queue.Settled()) << "a record waiting for the log holds nothing off";
        EXPECT_TRUE(m_queue.TakeWritten().empty());
    }
    // Every record the queue gives back, until it has none left.
    std::vector<QueuedRecord> TakeAll() {
        std::vector<QueuedRecord> all;
        EXPECT_TRUE(Eventually([&] {
            for (QueuedRecord& queued : m_queue.TakeWritten()) all.push_back(std::move(queued));
            return m_queue.Empty();
        }));
        return all;
    }
    // The records came back in the order they were added, the log's error on each or none.
    void ExpectInOrder(const std::vector<QueuedRecord>& taken, std::error_code error) {
        ASSERT_EQ(taken.size(), RECORDS);
        for (unsigned n = 1; n <= RECORDS; ++n) {
            EXPECT_EQ(taken[n - 1].JobId, n);
            EXPECT_EQ(taken[n - 1].Written.Record.Device, DeviceRecord(n).Device);
            EXPECT_EQ(taken[n - 1].Written.Error, error) << n;
        }
    }

    test::TempDir m_dir;
    std::string m_log = m_dir.File("log.jsonl");
    FirmwareImage m_image{};
    CRecordWriter m_writer{m_log, test::StationSource(m_image)};
    CRecordQueue m_queue;
};

// Whatever keeps the log from taking records, a lock or a fault that is not one, the records wait
// and are written, in order, once it can.
TEST_F(RecordQueueTest, RecordsTheLogRefusesWaitInOrderAndAreWrittenOnceItTakesThem) {
    const struct {
        const char* Name;
        // Makes the log refuse records; the object it returns lets it take them again when gone.
        std::function<std::shared_ptr<void>(const std::string& log)> Block;
    } cases[] = {
        {"a lock held by another process",
         [](const std::string& log) { return std::make_shared<test::CHeldLogLock>(log); }},
        {"a folder where the log goes",
         [](const std::string& log) {
             std::filesystem::create_directory(log);
             return std::shared_ptr<void>(nullptr, [log](void*) { std::filesystem::remove(log); });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove(m_log);
        std::shared_ptr<void> blocked = c.Block(m_log);
        AddAndWaitForRefusal();
        EXPECT_TRUE(test::ReadLogRecords(m_log).empty());

        blocked.reset();
        ExpectInOrder(TakeAll(), {});
        EXPECT_EQ(m_queue.Backlog().Count, 0u);
        const auto logged = test::ReadLogRecords(m_log);
        ASSERT_EQ(logged.size(), RECORDS);
        for (unsigned n = 1; n <= RECORDS; ++n)
            EXPECT_EQ(logged[n - 1]["device"], DeviceRecord(n).Device);
    }
}

// The end gives the first waiting record one more try; the log still locked, every record comes
// back with why, in order, none left out, at once rather than one lock wait each.
TEST_F(RecordQueueTest, GivingUpReturnsEveryWaitingRecordWithWhy) {
    test::CHeldLogLock lock(m_log);
    AddAndWaitForRefusal();
    m_queue.GiveUp();
    ExpectInOrder(TakeAll(), FlashLogError::Locked);
    EXPECT_TRUE(test::ReadLogRecords(m_log).empty());
}

// With no folder for a log there is nothing to wait for: each record comes back at once.
TEST_F(RecordQueueTest, NoLogAtAllIsNotWaitedFor) {
    CRecordWriter nowhere({}, test::StationSource(m_image));
    for (unsigned n = 1; n <= RECORDS; ++n) m_queue.Add(nowhere, DeviceRecord(n), n);
    ExpectInOrder(TakeAll(), FlashLogError::NoLocation);
    EXPECT_EQ(m_queue.Backlog().Count, 0u);
}

}  // namespace
}  // namespace bravik::flash
