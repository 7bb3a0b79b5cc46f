// Link queues: order, the shared 2,048-byte node arena, and use from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Engine/frame/api/gpi.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/frame/business/glinkq.h"

namespace {

class LinkQueueTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(GLINKQ_Startup(), 0); }
    void TearDown() override { GLINKQ_Cleanup(); }

    // Enqueues distinct messages until the arena refuses; returns how many went in.
    static int fill(tagGLINKQUEUE *q, std::vector<int> &storage)
    {
        int n = 0;
        while (GLINKQ_EnQueue(q, &storage.at(n), static_cast<uint32_t>(n)) == 0) {
            ++n;
        }
        return n;
    }
};

TEST_F(LinkQueueTest, MessagesComeOutInOrderThenEmpty)
{
    tagGLINKQUEUE *q = GLINKQ_InitQueue();
    ASSERT_NE(q, nullptr);
    int a = 1, b = 2;
    EXPECT_EQ(GLINKQ_QueueEmpty(q), 1);
    EXPECT_EQ(GLINKQ_EnQueue(q, &a, 4), 0);
    EXPECT_EQ(GLINKQ_EnQueue(q, &b, 8), 0);
    EXPECT_EQ(GLINKQ_QueueEmpty(q), 0);
    EXPECT_EQ(GLINKQ_QueueLength(q), 2);

    void *msg = nullptr;
    uint32_t len = 0;
    EXPECT_EQ(GLINKQ_DeQueue(q, &msg, &len), 1);
    EXPECT_EQ(msg, &a);
    EXPECT_EQ(len, 4u);
    EXPECT_EQ(GLINKQ_DeQueue(q, nullptr, nullptr), 1);  // outs may be null
    msg = &a;
    len = 99;
    EXPECT_EQ(GLINKQ_DeQueue(q, &msg, &len), 0);
    EXPECT_EQ(msg, &a);  // untouched
    EXPECT_EQ(len, 99u);
    EXPECT_EQ(GLINKQ_QueueEmpty(q), 1);
    EXPECT_EQ(GLINKQ_DestroyQueue(q), 0);
}

TEST_F(LinkQueueTest, NullQueueAnswers)
{
    int a = 0;
    EXPECT_EQ(GLINKQ_DestroyQueue(nullptr), 1);
    EXPECT_EQ(GLINKQ_QueueEmpty(nullptr), 1);
    EXPECT_EQ(GLINKQ_QueueLength(nullptr), 0);
    EXPECT_EQ(GLINKQ_EnQueue(nullptr, &a, 4), 2);
    EXPECT_EQ(GLINKQ_DeQueue(nullptr, nullptr, nullptr), 0);
}

// A full arena refuses with 2, keeps the queue as it was and signals nothing.
TEST_F(LinkQueueTest, FullArenaRefusesWithoutSignalling)
{
    tagGLINKQUEUE *q = GLINKQ_InitQueue();
    std::vector<int> storage(1000);
    const int n = fill(q, storage);
    ASSERT_GT(n, 10);
    EXPECT_LT(n, 2048 / 16);
    EXPECT_EQ(GLINKQ_EnQueue(q, &storage[0], 0), 2);
    EXPECT_EQ(GLINKQ_QueueLength(q), n);

    // One signal per accepted message: n waits pass, the next one blocks.
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(GPI_WaitForSemaphore(q->hSemaphore, 0), 1);
    }
    std::atomic<int> extra{-1};
    std::thread waiter([&] { extra = GPI_WaitForSemaphore(q->hSemaphore, 0); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(extra.load(), -1) << "a refused message signalled the queue";
    GPI_TriggerSemaphore(q->hSemaphore);
    waiter.join();
    EXPECT_EQ(extra.load(), 1);

    for (int i = 0; i < n; ++i) {
        void *msg = nullptr;
        uint32_t len = 0;
        ASSERT_EQ(GLINKQ_DeQueue(q, &msg, &len), 1);
        EXPECT_EQ(msg, &storage[i]);
        EXPECT_EQ(len, static_cast<uint32_t>(i));
    }
    // Every node went back: the same number fits again.
    EXPECT_EQ(fill(q, storage), n);
    GLINKQ_DestroyQueue(q);
}

// Queues share the arena: what one holds, another cannot have; destroying a
// queue returns its nodes, and its messages stay the caller's.
TEST_F(LinkQueueTest, QueuesShareOneArena)
{
    std::vector<int> storage(1000);
    tagGLINKQUEUE *solo = GLINKQ_InitQueue();
    const int alone = fill(solo, storage);
    GLINKQ_DestroyQueue(solo);

    tagGLINKQUEUE *a = GLINKQ_InitQueue();
    tagGLINKQUEUE *b = GLINKQ_InitQueue();
    ASSERT_NE(b, nullptr);
    // Messages as producers make them: records of the engine allocator.
    std::vector<int32_t *> messages;
    for (;;) {
        auto *message = static_cast<int32_t *>(Gmalloc(sizeof(int32_t)));
        ASSERT_NE(message, nullptr);
        *message = 1000 + static_cast<int32_t>(messages.size());
        if (GLINKQ_EnQueue(a, message, sizeof(int32_t)) != 0) {
            Gfree(message);
            break;
        }
        messages.push_back(message);
    }
    const int inA = static_cast<int>(messages.size());
    EXPECT_EQ(GLINKQ_EnQueue(b, &storage[0], 0), 2);
    EXPECT_LT(inA, alone);
    EXPECT_EQ(GLINKQ_DestroyQueue(a), 0);
    EXPECT_GT(fill(b, storage), inA);
    GLINKQ_DestroyQueue(b);
    // The destroyed queue neither freed nor touched its messages: each still
    // holds its value, and the owner releases it here, once (a message the
    // queue had freed would be read and freed again, which the sanitizer
    // build reports).
    for (size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(*messages[i], 1000 + static_cast<int32_t>(i));
        Gfree(messages[i]);
    }
}

TEST_F(LinkQueueTest, NoQueueWhenTheArenaIsFull)
{
    std::vector<tagGLINKQUEUE *> queues;
    while (tagGLINKQUEUE *q = GLINKQ_InitQueue()) {
        queues.push_back(q);
        ASSERT_LT(queues.size(), 2048u);
    }
    EXPECT_FALSE(queues.empty());
    for (tagGLINKQUEUE *q : queues) {
        GLINKQ_DestroyQueue(q);
    }
    tagGLINKQUEUE *again = GLINKQ_InitQueue();
    EXPECT_NE(again, nullptr);
    GLINKQ_DestroyQueue(again);
}

// Producers and consumers of different queues run at once on the one arena;
// every message arrives once, in order.
TEST_F(LinkQueueTest, SeveralQueuesOnSeveralThreads)
{
    constexpr int kPairs = 3;
    constexpr int kMessages = 20000;
    std::vector<std::thread> threads;
    std::vector<int> bad(kPairs, 0);
    static int values[kMessages];
    // All queues first: once producers run, the arena may be full.
    std::vector<tagGLINKQUEUE *> queues;
    for (int p = 0; p < kPairs; ++p) {
        queues.push_back(GLINKQ_InitQueue());
        ASSERT_NE(queues.back(), nullptr);
    }
    for (int p = 0; p < kPairs; ++p) {
        tagGLINKQUEUE *q = queues[p];
        threads.emplace_back([q] {
            for (int i = 0; i < kMessages;) {
                if (GLINKQ_EnQueue(q, &values[i], static_cast<uint32_t>(i)) == 0) {
                    ++i;
                } else {
                    std::this_thread::yield();
                }
            }
        });
        threads.emplace_back([q, p, &bad] {
            for (int expected = 0; expected < kMessages; ++expected) {
                GPI_WaitForSemaphore(q->hSemaphore, 0);
                void *msg = nullptr;
                uint32_t len = 0;
                if (GLINKQ_DeQueue(q, &msg, &len) != 1 || msg != &values[expected] ||
                    len != static_cast<uint32_t>(expected)) {
                    ++bad[p];
                }
            }
            GLINKQ_DestroyQueue(q);
        });
    }
    for (std::thread &t : threads) {
        t.join();
    }
    EXPECT_EQ(bad, std::vector<int>(kPairs, 0));
}

}  // namespace
