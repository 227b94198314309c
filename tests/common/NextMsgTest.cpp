// A message chained to another: "NextMsg" goes to the handler in "NextMsgTgt" later. The
// handler pointer means something only in the process that wrote it.
#include <MessageUtils.h>

#include <KalvoTestLoop.h>

#include <Handler.h>
#include <Looper.h>
#include <MessagePrivate.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32 NEXT = 'next';
constexpr uint32 MARK = 'mark';
constexpr bigtime_t DEADLINE = 5000000;

class TRecorder : public BHandler {
 public:
  TRecorder() : BHandler("next target") {}
  void MessageReceived(BMessage* message) override { received.push_back(*message); }
  std::vector<BMessage> received;
};

// What the looper itself (its preferred handler) gets: a message that missed its target.
class TLooper : public BLooper {
 public:
  TLooper() : BLooper("next msg test") {}
  void MessageReceived(BMessage* message) override { received.push_back(message->what); }
  std::vector<uint32> received;
};

class NextMsgTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    use_private_runtime_dir();
    test_application();
  }
  void SetUp() override {
    fLooper = new TLooper;
    fLooper->AddHandler(&fTarget);
    ASSERT_GT(fLooper->Run(), 0);
  }
  void TearDown() override {
    fLooper->Lock();
    fLooper->RemoveHandler(&fTarget);
    fLooper->Quit();
  }
  // Everything posted to the looper before this call has been handled when it returns: the
  // queue is FIFO.
  void Drain() {
    fLooper->PostMessage(MARK, &fTarget);
    ASSERT_TRUE(run_loop_until(
        [&] { return !fTarget.received.empty() && fTarget.received.back().what == MARK; },
        DEADLINE));
    fTarget.received.pop_back();
  }

  TLooper* fLooper = nullptr;
  TRecorder fTarget;
};

TEST_F(NextMsgTest, FollowedOnlyWithBothFieldsFromThisProcess) {
  BMessage next(NEXT);
  next.AddInt32("Channel", 9);
  const struct {
    const char* name;
    bool message, target, remote, followed;
  } cases[] = {
      {"both fields", true, true, false, true},
      {"no target", true, false, false, false},
      {"no message", false, true, false, false},
      {"from another process", true, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fTarget.received.clear();
    BMessage carrier('carr');
    if (c.message) carrier.AddMessage("NextMsg", &next);
    if (c.target) carrier.AddPointer("NextMsgTgt", &fTarget);
    BMessagePrivate::SetRemote(&carrier, c.remote);

    BMessage copy('copy');
    EXPECT_EQ(korval::copy_next_msg(&copy, carrier), c.followed);
    EXPECT_EQ(copy.CountNames(B_ANY_TYPE), c.followed ? 2 : 0);

    EXPECT_EQ(korval::invoke_next_msg(&carrier), c.followed);
    Drain();
    ASSERT_EQ(fTarget.received.size(), c.followed ? 1u : 0u);
    if (c.followed) {
      EXPECT_EQ(fTarget.received[0].what, NEXT);
      EXPECT_EQ(fTarget.received[0].GetInt32("Channel", -1), 9);
    }
  }
  EXPECT_FALSE(korval::invoke_next_msg(nullptr));
  EXPECT_TRUE(fLooper->received.empty());  // nothing went to the looper instead of the target
}

TEST_F(NextMsgTest, CopiedChainIsFollowedLikeTheOriginal) {
  BMessage carrier;
  ASSERT_TRUE(korval::add_next_msg(&carrier, BMessage(NEXT), &fTarget));
  BMessage forwarded('fwrd');
  ASSERT_TRUE(korval::copy_next_msg(&forwarded, carrier));
  EXPECT_TRUE(korval::invoke_next_msg(&forwarded));
  Drain();
  ASSERT_EQ(fTarget.received.size(), 1u);
  EXPECT_EQ(fTarget.received[0].what, NEXT);
}

}  // namespace
