#include <InterfaceDefs.h>

#include <QCoreApplication>
#include <gtest/gtest.h>

// The reset chord is read in main, before the application object exists.
TEST(Modifiers, AnswerBeforeTheApplicationObjectAndLeaveNoneBehind) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  EXPECT_EQ(modifiers(), 0u);  // nothing is held on the test's display
  EXPECT_EQ(QCoreApplication::instance(), nullptr);
  EXPECT_EQ(modifiers(), 0u);  // and it can be asked again
}
