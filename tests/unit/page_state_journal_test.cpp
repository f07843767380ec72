#include "monitor/page_state_journal.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace std::chrono_literals;

namespace tarvesk {
namespace {

HttpResult Answered(long status) {
    HttpResult result;
    result.transferOk = true;
    result.status = status;
    result.elapsed = 12ms;
    return result;
}

HttpResult NoAnswer(const char* words) {
    HttpResult result;
    result.error = QString::fromUtf8(words);
    result.elapsed = 60004ms;
    return result;
}

class PageStateJournalTest : public ::testing::Test {
protected:
    QStringList lines;
    PageStateJournal journal{[this](const QByteArray& line) { lines.append(QString::fromUtf8(line)); }};
    const QString url = QStringLiteral("http://watch:secret@example.com/page");
};

TEST_F(PageStateJournalTest, SaysEachChangeOnceAndEveryEventWithTheLastReason) {
    journal.checked(true, Answered(200), url);
    journal.checked(false, Answered(503), url);
    journal.checked(false, Answered(503), url);
    journal.checked(false, NoAnswer("Operation timed out after 60 s"), url);
    journal.checked(false, NoAnswer("Operation timed out after 60 s"), url);
    journal.logged(QStringLiteral("Reset IIS"), QStringLiteral("iisreset /restart"));
    journal.checked(true, Answered(200), url);
    journal.checked(true, Answered(200), url);
    journal.logged(QStringLiteral("Reset IIS"), QStringLiteral("iisreset /restart"));  // by hand, page good
    journal.checked(false, Answered(500), url);
    journal.logged(QStringLiteral("Abort Monitor"), QString());
    journal.checked(true, Answered(200), url);
    EXPECT_EQ(lines, QStringList({
                         "Tarvesk: page check failed: HTTP 503 (http://watch@example.com/page, took 12 ms)\n",
                         "Tarvesk: page still failing, now: Operation timed out after 60 s (took 60.0 s, 3 failed "
                         "checks)\n",
                         "Tarvesk: Reset IIS: iisreset /restart (last failed check: Operation timed out after 60 s)\n",
                         "Tarvesk: page good again after 4 failed checks\n",
                         "Tarvesk: Reset IIS: iisreset /restart\n",
                         "Tarvesk: page check failed: HTTP 500 (http://watch@example.com/page, took 12 ms)\n",
                         "Tarvesk: Abort Monitor (last failed check: HTTP 500)\n",
                         "Tarvesk: page good again after 1 failed check\n",
                     }));
}

TEST_F(PageStateJournalTest, StatusChangesOnlyWithItsMessageOrTheReason) {
    const QString invalid = QStringLiteral("Monitoring, page is invalid.");
    EXPECT_EQ(journal.statusChange(QStringLiteral("Monitoring.")), "Monitoring.");
    EXPECT_EQ(journal.statusChange(QStringLiteral("Monitoring.")), "");
    journal.checked(false, Answered(503), url);
    EXPECT_EQ(journal.statusChange(invalid), "Monitoring, page is invalid. (HTTP 503)");
    journal.checked(false, Answered(503), url);
    EXPECT_EQ(journal.statusChange(invalid), "");
    journal.checked(false, Answered(502), url);
    EXPECT_EQ(journal.statusChange(invalid), "Monitoring, page is invalid. (HTTP 502)");
    journal.checked(true, Answered(200), url);
    EXPECT_EQ(journal.statusChange(QStringLiteral("Monitoring, page is valid.")), "Monitoring, page is valid.");
    EXPECT_EQ(journal.statusChange(QStringLiteral("Monitoring, page is valid.")), "");
}

// Words from a server, a command or an address never start a line of their
// own in the journal, nor a second assignment in the service status.
TEST_F(PageStateJournalTest, ControlCharactersNeverBreakALine) {
    journal.checked(false, NoAnswer("bad\r\nREADY=1\tx\x1b[31m\u2028y"), QStringLiteral("http://h/\x7f"));
    journal.logged(QStringLiteral("Reset IIS"), QStringLiteral("a\nb"));
    for (const QString& line : lines) {
        for (const QChar c : line.chopped(1)) EXPECT_TRUE(c.isPrint() || c == QLatin1Char(' ')) << c.unicode();
    }
    EXPECT_EQ(journal.statusChange(QStringLiteral("x")), "x (bad  READY=1 x [31m y)");
}

}  // namespace
}  // namespace tarvesk
