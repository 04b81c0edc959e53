/*
 * Plays a scripted TCP or TLS peer on an ephemeral loopback port. The chained step methods only
 * fill a list; after Start() one thread works through it on one connection at a time, then holds
 * the connection open and records what arrives. With jedeVerbindung the script begins again for a
 * later connection. Waiting on sockets goes through short polls that watch for the stop flag and a
 * deadline, and a failed step throws, which ends the round. Results are shared under a mutex, and
 * WaitDone() reports on the first round.
 */
#include "QVFakeServer.h"

#include <QMutex>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;
// Longest single poll in milliseconds, and so roughly how long a stop request can go unnoticed
// while waiting on a socket.
constexpr int kScheibeMs = 20;

// Ends the current round: a timeout, a stop request, a socket failure or bytes that do not match.
struct SkriptFehler : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Kept apart from SkriptFehler so that a step can catch just this case and say what it was waiting
// for.
struct Geschlossen : std::runtime_error {
    Geschlossen() : std::runtime_error("closed by the client") {}
};

int hoereAufLoopback()
{
    // Non-blocking, so that an accept after a successful poll cannot hang when the client has
    // already gone again.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int eins = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &eins, sizeof(eins));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0 || ::listen(fd, 16) != 0)
        throw std::runtime_error("fake server: cannot listen on loopback");
    return fd;
}

int portVon(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    return ntohs(a.sin_port);
}

// Waits for events on fd in short slices so that a stop request is seen.
bool warteAuf(int fd, short events, Clock::time_point bis, const std::atomic<bool> &stop)
{
    for (;;) {
        if (stop.load())
            throw SkriptFehler("stopped");
        // Cut down to whole milliseconds, so less than one left counts as expired.
        const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(bis - Clock::now()).count();
        if (rest <= 0)
            return false;
        pollfd p{fd, events, 0};
        // With 50 ms left the polls last 20, 20 and 10 ms. The minimum is taken before the cast
        // because an unlimited deadline gives a value far too big for int.
        const int r = ::poll(&p, 1, int(std::min<long long>(rest, kScheibeMs)));
        // Also true on an error or hang-up; the caller's next read or write then finds out.
        if (r > 0)
            return true;
        if (r < 0 && errno != EINTR)
            throw SkriptFehler("poll failed");
    }
}

void abortivSchliessen(int fd)
{
    // Lingering switched on with zero seconds makes close() drop unsent data and send a reset
    // instead of an orderly end.
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
    ::close(fd);
}

// One accepted connection, plain or TLS, read through a buffer.
class Verbindung : public QVFakeConn {
public:
    // Takes ownership of fd and ssl (null for plain TCP). The stop flag is kept by reference, so
    // the server's Impl must outlive the connection.
    Verbindung(int fd, SSL *ssl, const std::atomic<bool> &stop, int schrittMs,
               std::function<void(QByteArray)> rec)
        : m_fd(fd), m_ssl(ssl), m_stop(stop), m_schrittMs(schrittMs), m_rec(std::move(rec))
    {
    }
    ~Verbindung() override { schliessen(false); }

    // Sends everything or throws, with one deadline for the whole array. An empty array sends
    // nothing.
    void Send(const QByteArray &bytes) override
    {
        qsizetype off = 0;
        const auto bis = Clock::now() + std::chrono::milliseconds(m_schrittMs);
        while (off < bytes.size()) {
            short ev = POLLOUT;
            if (m_ssl) {
                // When this has to wait, off is unchanged, so the retry passes the same data
                // again, as OpenSSL requires.
                const int r = SSL_write(m_ssl, bytes.constData() + off, int(bytes.size() - off));
                if (r > 0) {
                    off += r;
                    continue;
                }
                const int e = SSL_get_error(m_ssl, r);
                // TLS may need to read before it can go on writing, so the wait is for the
                // direction OpenSSL names.
                if (e == SSL_ERROR_WANT_READ)
                    ev = POLLIN;
                else if (e != SSL_ERROR_WANT_WRITE)
                    throw SkriptFehler("send failed");
            } else {
                const ssize_t r = ::send(m_fd, bytes.constData() + off, size_t(bytes.size() - off),
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
                if (r > 0) {
                    off += r;
                    continue;
                }
                if (errno != EAGAIN && errno != EINTR)
                    throw SkriptFehler("send failed");
            }
            if (!warteAuf(m_fd, ev, bis, m_stop))
                throw SkriptFehler("send timed out");
        }
    }

    // Reads what is there (waiting up to the deadline); false on orderly close.
    bool fuellen(Clock::time_point bis)
    {
        char buf[16384];
        // Reading is tried before waiting: OpenSSL may already hold decrypted bytes, which a poll
        // on the socket would not show.
        for (;;) {
            short ev = POLLIN;
            if (m_ssl) {
                const int r = SSL_read(m_ssl, buf, sizeof(buf));
                if (r > 0) {
                    nimm(buf, r);
                    return true;
                }
                const int e = SSL_get_error(m_ssl, r);
                // A proper TLS close and a broken connection both count as closed; only running
                // out of time or a stop throws.
                if (e == SSL_ERROR_ZERO_RETURN || e == SSL_ERROR_SYSCALL || e == SSL_ERROR_SSL)
                    return false;
                if (e == SSL_ERROR_WANT_WRITE)
                    ev = POLLOUT;
            } else {
                const ssize_t r = ::recv(m_fd, buf, sizeof(buf), MSG_DONTWAIT);
                if (r > 0) {
                    nimm(buf, int(r));
                    return true;
                }
                if (r == 0 || (errno != EAGAIN && errno != EINTR))
                    return false;
            }
            if (!warteAuf(m_fd, ev, bis, m_stop))
                throw SkriptFehler("timed out waiting for client bytes");
        }
    }

    // Bytes beyond n stay in the buffer for the next call. The deadline covers the whole call, not
    // each read.
    QByteArray Recv(int n) override
    {
        const auto bis = Clock::now() + std::chrono::milliseconds(m_schrittMs);
        while (m_puffer.size() < n)
            if (!fuellen(bis))
                throw Geschlossen();
        QByteArray out = m_puffer.left(n);
        m_puffer.remove(0, n);
        return out;
    }

    QByteArray RecvUntil(const QByteArray &end) override { return RecvUntil(end, m_schrittMs); }

    // A negative ms waits without a limit. The result includes the end mark, and what follows it
    // stays buffered.
    QByteArray RecvUntil(const QByteArray &end, int ms) override
    {
        const auto bis = ms < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            // Searched from the front each time, so an end mark split over two reads is still
            // found.
            const qsizetype i = m_puffer.indexOf(end);
            if (i >= 0) {
                QByteArray out = m_puffer.left(i + end.size());
                m_puffer.remove(0, i + end.size());
                return out;
            }
            if (!fuellen(bis))
                throw Geschlossen();
        }
    }

    // Hands over all buffered bytes, and waits only if there are none. A timeout, a stop and a
    // close all give an empty array.
    QByteArray Pending(int ms) override
    {
        if (m_puffer.isEmpty()) {
            try {
                fuellen(Clock::now() + std::chrono::milliseconds(ms));
            } catch (const SkriptFehler &) {
            }
        }
        QByteArray out;
        out.swap(m_puffer);
        return out;
    }

    // Waits until the client closes; bytes arriving meanwhile are recorded.
    void bisGeschlossen(Clock::time_point bis)
    {
        while (fuellen(bis))
            m_puffer.clear();
    }

    // May be called repeatedly: after the first time m_fd is -1 and nothing happens, which the
    // destructor relies on after an explicit close.
    void schliessen(bool abortiv)
    {
        if (m_fd < 0)
            return;
        // The TLS close message is left out for an abortive close. SSL_free does not close the
        // socket, as SSL_set_fd leaves it to the caller.
        if (m_ssl) {
            if (!abortiv)
                SSL_shutdown(m_ssl);
            SSL_free(m_ssl);
            m_ssl = nullptr;
        }
        if (abortiv)
            abortivSchliessen(m_fd);
        else {
            ::shutdown(m_fd, SHUT_WR);
            ::close(m_fd);
        }
        m_fd = -1;
    }
    int fd() const { return m_fd; }

private:
    // Both kinds of connection pass their bytes through here, so with TLS the recorder sees the
    // decrypted text.
    void nimm(const char *b, int n)
    {
        m_puffer.append(b, n);
        if (m_rec)
            m_rec(QByteArray(b, n));
    }

    int m_fd;
    SSL *m_ssl;
    const std::atomic<bool> &m_stop;
    int m_schrittMs;
    std::function<void(QByteArray)> m_rec;
    QByteArray m_puffer;
};

enum class SchrittArt {
    Accept,
    Expect,
    ExpectUntil,
    ExpectClosed,
    Send,
    SendSplit,
    Silence,
    Close,
    Reset,
    Do
};
// One entry of the script; which fields count depends on art. bytes is what to send or expect,
// schnitte and ms are the cuts and the pause of SendSplit, ms is also the length of Silence, and
// fn belongs to Do.
struct Schritt {
    SchrittArt art = SchrittArt::Send;
    QByteArray bytes;
    QList<int> schnitte;
    int ms = 0;
    std::function<void(QVFakeConn &)> fn;
};

Schritt neuerSchritt(SchrittArt art, const QByteArray &bytes = {}, const QList<int> &schnitte = {},
                     int ms = 0, std::function<void(QVFakeConn &)> fn = {})
{
    Schritt s;
    s.art = art;
    s.bytes = bytes;
    s.schnitte = schnitte;
    s.ms = ms;
    s.fn = std::move(fn);
    return s;
}

} // namespace

// The mutex guards the fields declared after it. The step list and options have no lock: they must
// be complete before the thread starts.
struct QVFakeServer::Impl {
    Optionen opt;
    int listenFd = -1;
    int port = 0;
    SSL_CTX *ctx = nullptr;
    QList<Schritt> schritte;
    std::thread thread;
    std::atomic<bool> stop{false};

    mutable std::mutex mutex;
    std::condition_variable cv;
    // Set once the first round is over, with erfolg as its result; later rounds leave erfolg
    // alone.
    bool fertig = false;
    bool erfolg = false;
    // One entry per accepted connection, with the same index in stuecke.
    QList<QByteArray> empfangen;
    QList<QList<QByteArray>> stuecke;
    QStringList fehler;
    int handshakeFehler = 0;

    void fehlerMelden(const QString &text)
    {
        std::lock_guard lk(mutex);
        fehler << text;
    }

    // Returns null if nobody connects before the deadline. Throws on a stop, and on a failed
    // handshake unless every connection is served.
    std::unique_ptr<Verbindung> annehmen(Clock::time_point bis)
    {
        for (;;) {
            if (!warteAuf(listenFd, POLLIN, bis, stop))
                return nullptr;
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            // Without this the system could hold back small writes and join them, and the pieces
            // of SendSplit would not leave separately.
            const int eins = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &eins, sizeof(eins));
            int index;
            {
                // Entered before the handshake, so a connection whose handshake fails is counted
                // too.
                std::lock_guard lk(mutex);
                empfangen << QByteArray();
                stuecke << QList<QByteArray>();
                index = int(empfangen.size()) - 1;
            }
            std::function<void(QByteArray)> rec;
            if (opt.mitschreiben)
                rec = [this, index](QByteArray b) {
                    std::lock_guard lk(mutex);
                    empfangen[index] += b;
                    stuecke[index] << b;
                };
            SSL *ssl = nullptr;
            if (opt.art == Art::TLS) {
                ssl = SSL_new(ctx);
                SSL_set_fd(ssl, fd);
                const auto hsBis = Clock::now() + std::chrono::milliseconds(opt.schrittTimeoutMs);
                bool ok = false;
                for (;;) {
                    const int r = SSL_accept(ssl);
                    if (r == 1) {
                        ok = true;
                        break;
                    }
                    const int e = SSL_get_error(ssl, r);
                    if ((e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) ||
                        !warteAuf(fd, e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, hsBis, stop))
                        break;
                }
                // A failed handshake leaves entries in this thread's OpenSSL error queue, which
                // would mislead SSL_get_error on the next connection.
                ERR_clear_error();
                if (!ok) {
                    SSL_free(ssl);
                    ::close(fd);
                    std::lock_guard lk(mutex);
                    ++handshakeFehler;
                    if (opt.jedeVerbindung)
                        continue;
                    throw SkriptFehler("TLS handshake failed");
                }
            }
            return std::make_unique<Verbindung>(fd, ssl, stop, opt.schrittTimeoutMs, rec);
        }
    }

    // Runs one step on v, which may be empty before and after. The step's own deadline is cut
    // short by the run limit.
    void schrittAusfuehren(const Schritt &s, std::unique_ptr<Verbindung> &v, Clock::time_point limit)
    {
        const auto schrittBis =
            std::min(limit, Clock::now() + std::chrono::milliseconds(opt.schrittTimeoutMs));
        if (s.art == SchrittArt::Accept) {
            // The old connection is closed before the wait for the next begins.
            v.reset();
            v = annehmen(schrittBis);
            if (!v)
                throw SkriptFehler("no further connection arrived");
            return;
        }
        // The other steps take a connection when there is none. Send, Close, Send therefore serves
        // two clients without any Accept step.
        if (!v) {
            v = annehmen(schrittBis);
            if (!v)
                throw SkriptFehler("no connection arrived");
        }
        switch (s.art) {
        case SchrittArt::Expect: {
            QByteArray got;
            try {
                // Reads just as many bytes as expected; anything after them is left for the next
                // step.
                got = v->Recv(int(s.bytes.size()));
            } catch (const Geschlossen &) {
                throw SkriptFehler("client closed before the expected bytes");
            }
            if (got != s.bytes)
                throw SkriptFehler("unexpected bytes: got " + got.toHex(' ').toStdString() + " expected " +
                                   s.bytes.toHex(' ').toStdString());
            break;
        }
        case SchrittArt::ExpectUntil:
            try {
                v->RecvUntil(s.bytes);
            } catch (const Geschlossen &) {
                throw SkriptFehler("client closed before the terminator");
            }
            break;
        case SchrittArt::ExpectClosed:
            v->bisGeschlossen(schrittBis);
            v.reset();
            break;
        case SchrittArt::Send:
            v->Send(s.bytes);
            break;
        case SchrittArt::SendSplit: {
            int von = 0;
            // The cuts are positions in the whole array and must ascend. Ten bytes with cuts 3 and
            // 7 go out as bytes 0-2, 3-6 and 7-9, with a pause after the first two pieces.
            for (int cut : s.schnitte) {
                v->Send(s.bytes.mid(von, cut - von));
                von = cut;
                std::this_thread::sleep_for(std::chrono::milliseconds(s.ms));
            }
            v->Send(s.bytes.mid(von));
            break;
        }
        case SchrittArt::Silence: {
            // Nothing is read meanwhile, so bytes from the client are recorded only by a later
            // read. The short sleeps let a stop through.
            const auto bis = Clock::now() + std::chrono::milliseconds(s.ms);
            while (Clock::now() < bis && !stop.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            break;
        }
        case SchrittArt::Close:
            v->schliessen(false);
            // Leaves v empty, so that the following step waits for a new client.
            v.reset();
            break;
        case SchrittArt::Reset:
            v->schliessen(true);
            v.reset();
            break;
        case SchrittArt::Do:
            s.fn(*v);
            break;
        case SchrittArt::Accept:
            break;
        }
    }

    // After the script: keep connections open and record what arrives, until
    // the client closes, a stop or the run limit; new connections are taken.
    void halten(std::unique_ptr<Verbindung> &v, Clock::time_point limit)
    {
        while (!stop.load() && Clock::now() < limit) {
            // poll() skips a negative descriptor, so without a connection only the listener is
            // watched.
            pollfd p[2] = {{listenFd, POLLIN, 0}, {v ? v->fd() : -1, POLLIN, 0}};
            if (::poll(p, 2, kScheibeMs) <= 0)
                continue;
            // Handled before the listener, so that bytes of the old connection are read before a
            // new one replaces it.
            if (p[1].revents && v && !v->fuellen(Clock::now() + std::chrono::milliseconds(kScheibeMs)))
                v.reset();
            if (p[0].revents & POLLIN) {
                // The new client is not accepted here: it stays in the listen queue until the next
                // round of lauf() takes it.
                if (opt.jedeVerbindung)
                    return;
                // With a single script run, a later client replaces the current one and is only
                // recorded; no steps run for it.
                v.reset();
                try {
                    v = annehmen(Clock::now() + std::chrono::milliseconds(opt.schrittTimeoutMs));
                } catch (const SkriptFehler &) {
                }
            }
        }
    }

    // Body of the server's thread: one pass of the loop is one round of script and holding. A
    // round's connection is closed when v goes out of scope.
    void lauf()
    {
        const auto limit = opt.laufLimitMs <= 0 ? Clock::time_point::max()
                                                : Clock::now() + std::chrono::milliseconds(opt.laufLimitMs);
        bool erster = true;
        while (!stop.load() && Clock::now() < limit) {
            std::unique_ptr<Verbindung> v;
            bool ok = true;
            try {
                // Without a run limit a round begins only with its connection, however long that takes.
                if (opt.laufLimitMs <= 0 && opt.jedeVerbindung && !schritte.isEmpty() &&
                    schritte.first().art != SchrittArt::Accept)
                    v = annehmen(limit);
                for (const Schritt &s : schritte)
                    schrittAusfuehren(s, v, limit);
                // An empty script still takes a connection, which halten() then records.
                if (schritte.isEmpty())
                    v = annehmen(limit);
            } catch (const std::exception &e) {
                ok = false;
                // A stop also arrives as an exception, but is not reported as an error.
                if (!stop.load())
                    fehlerMelden(QString::fromStdString(e.what()));
            }
            // Only the first round wakes WaitDone(); errors of later rounds appear in Errors()
            // alone.
            if (erster) {
                std::lock_guard lk(mutex);
                fertig = true;
                erfolg = ok;
                cv.notify_all();
                erster = false;
            }
            try {
                if (ok)
                    halten(v, limit);
            } catch (const std::exception &) {
            }
            if (!opt.jedeVerbindung)
                break;
        }
        // Needed when the loop never ran, for instance after an early Stop(): waiters then wake up
        // and find erfolg false.
        std::lock_guard lk(mutex);
        fertig = true;
        cv.notify_all();
    }
};

QVFakeServer::QVFakeServer() : QVFakeServer(Optionen{}) {}

QVFakeServer::QVFakeServer(const Optionen &opt) : d(std::make_unique<Impl>())
{
    d->opt = opt;
    // The socket listens from here on, so the port is known and clients can already queue up
    // before Start().
    d->listenFd = hoereAufLoopback();
    d->port = portVon(d->listenFd);
    if (opt.art == Art::TLS)
        d->ctx = QVTestPKI_ServerKontext(opt.cert ? *opt.cert : QVTestPKI::LocalhostCert());
}

QVFakeServer::~QVFakeServer()
{
    // The thread must have ended before the TLS context and the listener it uses are released.
    Stop();
    if (d->ctx)
        SSL_CTX_free(d->ctx);
    ::close(d->listenFd);
}

// Expands to two statements, the second a return, so it can only stand as the whole body of a step
// method. Returning the server is what allows chaining.
#define QV_FAKE_STEP(...)                                                                                    \
    d->schritte << neuerSchritt(__VA_ARGS__);                                                                \
    return *this

QVFakeServer &QVFakeServer::Accept()
{
    QV_FAKE_STEP(SchrittArt::Accept);
}
QVFakeServer &QVFakeServer::Expect(const QByteArray &b)
{
    QV_FAKE_STEP(SchrittArt::Expect, b);
}
QVFakeServer &QVFakeServer::ExpectUntil(const QByteArray &b)
{
    QV_FAKE_STEP(SchrittArt::ExpectUntil, b);
}
QVFakeServer &QVFakeServer::ExpectClosed()
{
    QV_FAKE_STEP(SchrittArt::ExpectClosed);
}
QVFakeServer &QVFakeServer::Send(const QByteArray &b)
{
    QV_FAKE_STEP(SchrittArt::Send, b);
}
QVFakeServer &QVFakeServer::SendSplit(const QByteArray &b, const QList<int> &cuts, int pauseMs)
{
    QV_FAKE_STEP(SchrittArt::SendSplit, b, cuts, pauseMs);
}
QVFakeServer &QVFakeServer::Ping()
{
    QV_FAKE_STEP(SchrittArt::Send, QByteArray("*\x01"));
}
QVFakeServer &QVFakeServer::Silence(int ms)
{
    QV_FAKE_STEP(SchrittArt::Silence, {}, {}, ms);
}
QVFakeServer &QVFakeServer::Close()
{
    QV_FAKE_STEP(SchrittArt::Close);
}
QVFakeServer &QVFakeServer::Reset()
{
    QV_FAKE_STEP(SchrittArt::Reset);
}
QVFakeServer &QVFakeServer::Do(std::function<void(QVFakeConn &)> fn)
{
    QV_FAKE_STEP(SchrittArt::Do, {}, {}, 0, std::move(fn));
}
#undef QV_FAKE_STEP

// Call once, after the last step has been added: the thread reads the list without a lock, and the
// stop flag is not lowered again after Stop().
void QVFakeServer::Start()
{
    d->thread = std::thread([this] { d->lauf(); });
}

int QVFakeServer::Port() const
{
    return d->port;
}

// False means either a failed script or a timeout; a failure leaves its text in Errors(). The
// server may still be holding the connection when this returns.
bool QVFakeServer::WaitDone(int timeoutMs)
{
    std::unique_lock lk(d->mutex);
    d->cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [this] { return d->fertig; });
    return d->fertig && d->erfolg;
}

void QVFakeServer::Stop()
{
    // Can be called again, as a joined thread is no longer joinable; the destructor depends on
    // that.
    d->stop.store(true);
    if (d->thread.joinable())
        d->thread.join();
}

// A negative number joins the bytes of all connections in the order of their acceptance, an
// unknown one gives an empty array. Without mitschreiben there is nothing to return.
QByteArray QVFakeServer::Received(int verbindung) const
{
    std::lock_guard lk(d->mutex);
    if (verbindung >= 0)
        return verbindung < d->empfangen.size() ? d->empfangen[verbindung] : QByteArray();
    QByteArray all;
    for (const QByteArray &b : d->empfangen)
        all += b;
    return all;
}

// Each piece is what one read delivered, so the borders show how the bytes arrived; an unknown
// number gives an empty list.
QList<QByteArray> QVFakeServer::ReceivedPieces(int verbindung) const
{
    std::lock_guard lk(d->mutex);
    return d->stuecke.value(verbindung);
}

QStringList QVFakeServer::Errors() const
{
    std::lock_guard lk(d->mutex);
    return d->fehler;
}

// Includes connections whose TLS handshake failed.
int QVFakeServer::Connections() const
{
    std::lock_guard lk(d->mutex);
    return int(d->empfangen.size());
}

int QVFakeServer::HandshakeFehler() const
{
    std::lock_guard lk(d->mutex);
    return d->handshakeFehler;
}
