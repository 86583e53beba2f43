/*
 * Checks that a second start of a program wakes the first one over a local socket. The first
 * instance listens on a socket named after its class name in XDG_RUNTIME_DIR; ActivateRunning
 * connects to it, and the listener runs its callback. Both ends share one thread here, so the
 * tests turn the event loop with SpinUntil until the callback has run.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QWidget>
#include <cstring>

#include "platform/ui/window_activation.h"
#include "tests/support/test_support.h"

namespace kav::platform {
namespace {

const QString kClass = QStringLiteral("TFormStavoMain");

class SingleInstanceTest : public ::testing::Test {
protected:
    // QApplication keeps references to argc and argv, so they are members declared before app and
    // outlive it.
    int argc = 1;
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    QApplication app{argc, argv};
    kav::test::TempWorld world;
    kav::test::ScopedEnv runtime{"XDG_RUNTIME_DIR", world.Path()};
    int activations = 0;

    // Runs the event loop until `done` holds or a few seconds passed.
    template <typename Pred>
    bool SpinUntil(Pred done)
    {
        QDeadlineTimer deadline(5000);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        // Asks once more, so a condition met in the last round before the deadline still counts.
        return done();
    }
};

TEST_F(SingleInstanceTest, SecondStartActivatesTheFirst)
{
    SingleInstance first(kClass, [this] { ++activations; });
    ASSERT_TRUE(first.Listen());
    EXPECT_EQ(SingleInstance::ServerName(kClass), world.File(kClass));

    EXPECT_TRUE(SingleInstance::ActivateRunning(kClass));
    EXPECT_TRUE(SpinUntil([this] { return activations == 1; }));
    EXPECT_TRUE(SingleInstance::ActivateRunning(kClass));
    EXPECT_TRUE(SpinUntil([this] { return activations == 2; }));

    // The other program's name reaches nobody.
    EXPECT_FALSE(SingleInstance::ActivateRunning("TFormDtIMain", 500));

    QString error;
    // The name is taken by a live listener, so the rival must fail with a reason and not take the
    // socket over.
    SingleInstance rival(kClass, [] {});
    EXPECT_FALSE(rival.Listen(&error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(SingleInstanceTest, OtherMessagesDoNotActivate)
{
    SingleInstance first(kClass, [this] { ++activations; });
    ASSERT_TRUE(first.Listen());
    QLocalSocket socket;
    socket.connectToServer(SingleInstance::ServerName(kClass));
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write("activatX\n");
    ASSERT_TRUE(socket.waitForBytesWritten(2000));
    // Waiting for the listener to drop the connection shows it has dealt with the message, so the
    // zero below is not just read too early.
    EXPECT_TRUE(SpinUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(activations, 0);
}

TEST_F(SingleInstanceTest, ReplacesASocketLeftByACrashedInstance)
{
    const QByteArray path = QFile::encodeName(SingleInstance::ServerName(kClass));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // addr is zeroed and the last byte is left alone, so the path stays terminated.
    std::strncpy(addr.sun_path, path.constData(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);  // the socket file stays, nobody listens
    ASSERT_TRUE(QFile::exists(QString::fromLocal8Bit(path)));

    SingleInstance first(kClass, [this] { ++activations; });
    // A leftover socket file makes a plain bind fail with "address in use", so Listen has to
    // notice that nobody answers and replace it.
    ASSERT_TRUE(first.Listen());
    EXPECT_TRUE(SingleInstance::ActivateRunning(kClass));
    EXPECT_TRUE(SpinUntil([this] { return activations == 1; }));
}

TEST_F(SingleInstanceTest, BringsAMinimisedWindowForward)
{
    // Declared before first, whose callback refers to it, so the window is destroyed last.
    QWidget window;
    window.showMinimized();
    SingleInstance first(kClass, [&window] { BringWindowForward(&window); });
    ASSERT_TRUE(first.Listen());
    EXPECT_TRUE(SingleInstance::ActivateRunning(kClass));
    EXPECT_TRUE(SpinUntil([&] { return !(window.windowState() & Qt::WindowMinimized); }));
    EXPECT_TRUE(window.isVisible());
}

}  // namespace
}  // namespace kav::platform
