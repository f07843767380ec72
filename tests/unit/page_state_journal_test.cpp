#include "monitor/page_state_journal.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace tarvesk {
namespace {

// A status that came back, or (status 0) the HTTP library's words.
HttpResult Outcome(long status, const char* words = "") {
    HttpResult result;
    result.transferOk = status != 0;
    result.status = status;
    result.error = QString::fromUtf8(words);
    result.elapsed = std::chrono::milliseconds(status ? 12 : 60004);
    return result;
}

// Words from a server or a command never start a line of their own in the
// journal, nor a second assignment in the service status.
TEST(PageStateJournal, SaysEachChangeOnceOnOneLineAndEveryEventWithTheLastReason) {
    QStringList lines;
    PageStateJournal journal([&](const QByteArray& line) { lines.append(QString::fromUtf8(line)); });
    const QString url = QStringLiteral("http://watch:secret@example.com/");
    const char* timedOut = "timed out\r\n\x1b[31mREADY=1\u2028after 60 s";
    for (const HttpResult& check :
         {Outcome(200), Outcome(503), Outcome(503), Outcome(0, timedOut), Outcome(0, timedOut)}) {
        journal.checked(check.status == 200, check, url);
    }
    EXPECT_EQ(journal.statusChange(QStringLiteral("Invalid.")), "Invalid. (timed out   [31mREADY=1 after 60 s)");
    EXPECT_EQ(journal.statusChange(QStringLiteral("Invalid.")), "");
    journal.logged(QStringLiteral("Abort Monitor"), QString());
    journal.checked(true, Outcome(200), url);
    journal.checked(true, Outcome(200), url);
    journal.logged(QStringLiteral("Reset IIS"), QStringLiteral("iisreset /restart"));  // by hand, page good
    EXPECT_EQ(lines, QStringList({
                         "Tarvesk: page check failed: HTTP 503 (http://watch@example.com/, took 12 ms)\n",
                         "Tarvesk: page still failing, now: timed out   [31mREADY=1 after 60 s (took 60.0 s, 3 failed "
                         "checks)\n",
                         "Tarvesk: Abort Monitor (last failed check: timed out   [31mREADY=1 after 60 s)\n",
                         "Tarvesk: page good again after 4 failed checks\n",
                         "Tarvesk: Reset IIS: iisreset /restart\n",
                     }));
}

}  // namespace
}  // namespace tarvesk
