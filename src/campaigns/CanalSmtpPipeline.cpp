/*
 * Runs an SMTP client dialogue on a non-blocking socket, made to look blocking by one poll helper
 * that watches both a deadline and the interruption flag. Opening connects, reads the greeting,
 * sends EHLO and keeps the connection only if it suits pipelining. After that the caller writes a
 * batch of commands and reads one reply per command, in order; bytes received beyond a reply stay
 * in the buffer for the next read. A failed write or read closes the socket, and the error text
 * and flags stay readable afterwards.
 */
#include "campaigns/CanalSmtpPipeline.h"

#include "campaigns/LigneReponseSmtp.h"

#include <QElapsedTimer>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// How often a wait looks at the interruption flag.
constexpr int TrancheAttenteMs = 50;

QString texteErreurSysteme(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

CanalSmtpPipeline::CanalSmtpPipeline(int delaiConnexionMs, int delaiReponseMs,
                                     const std::atomic_bool* interruption)
    : m_delaiConnexionMs(delaiConnexionMs), m_delaiReponseMs(delaiReponseMs), m_interruption(interruption)
{
}

// No QUIT is sent from here, so destruction never waits for the server.
CanalSmtpPipeline::~CanalSmtpPipeline()
{
    clore();
}

// Can be called repeatedly. Emptying the buffer keeps late bytes of one connection from being read
// as replies on the next; the error text and flags are left for the caller.
void CanalSmtpPipeline::clore()
{
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
    m_tampon.clear();
}

// Polls in slices of at most 50 ms so that an interruption is noticed quickly: with 120 ms left,
// the slices are 50, 50 and about 20. A slice that ends with nothing, or that a signal cuts short,
// goes round again.
bool CanalSmtpPipeline::attendre(bool lecture, int delaiMs)
{
    QElapsedTimer chrono;
    chrono.start();
    for (;;) {
        if (m_interruption && m_interruption->load()) {
            m_interrompu = true;
            m_erreur = QStringLiteral("interrupted");
            return false;
        }
        const qint64 reste = delaiMs - chrono.elapsed();
        if (reste <= 0) {
            m_delaiDepasse = true;
            m_erreur = QStringLiteral("no answer within %1 ms").arg(delaiMs);
            return false;
        }
        pollfd attente{m_socket, static_cast<short>(lecture ? POLLIN : POLLOUT), 0};
        const int pret = ::poll(&attente, 1, static_cast<int>(qMin<qint64>(reste, TrancheAttenteMs)));
        // Also true when poll reports only an error or a hang-up; the socket call that follows
        // then gets the actual error.
        if (pret > 0)
            return true;
        if (pret < 0 && errno != EINTR) {
            m_erreur = texteErreurSysteme(errno);
            return false;
        }
    }
}

CanalSmtpPipeline::Ouverture CanalSmtpPipeline::ouvrir(const QString& serveur, int port,
                                                       const QByteArray& nomEhlo)
{
    clore();
    m_interrompu = m_delaiDepasse = m_erreurProtocole = false;
    addrinfo indications{};
    indications.ai_family = AF_UNSPEC;
    indications.ai_socktype = SOCK_STREAM;
    addrinfo* adresses = nullptr;
    const int resolu = ::getaddrinfo(serveur.trimmed().toUtf8().constData(),
                                     QByteArray::number(port).constData(), &indications, &adresses);
    if (resolu != 0 || !adresses) {
        m_erreur = QString::fromLocal8Bit(gai_strerror(resolu));
        return Ouverture::Echec;
    }
    // Tries the resolved addresses in turn, each with its own connection time limit. A failed
    // attempt closes the socket, and the -1 this leaves lets the loop go on.
    for (addrinfo* a = adresses; a && m_socket < 0; a = a->ai_next) {
        m_socket = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (m_socket < 0)
            continue;
        if (::connect(m_socket, a->ai_addr, a->ai_addrlen) == 0)
            break;
        int code = errno;
        // A non-blocking connect normally reports EINPROGRESS. The socket turns writable when the
        // attempt ends, whether it worked or not, so SO_ERROR has to be read to know which.
        if (code == EINPROGRESS && attendre(false, m_delaiConnexionMs)) {
            socklen_t taille = sizeof(code);
            ::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &code, &taille);
            if (code == 0)
                break;
        }
        // When the wait was interrupted or ran out, attendre has already set the text, and code
        // still holds EINPROGRESS, which explains nothing.
        if (!m_interrompu && !m_delaiDepasse)
            m_erreur = texteErreurSysteme(code);
        clore();
        if (m_interrompu)
            break;
    }
    ::freeaddrinfo(adresses);
    if (m_socket < 0)
        return Ouverture::Echec;
    // Commands and replies are small: none waits for an acknowledgement of the one before.
    const int oui = 1;
    ::setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &oui, sizeof(oui));

    const Reponse accueil = lireReponse();
    if (accueil.code != 220) {
        // Code 0 means that no reply came and lireReponse has set the reason; otherwise the
        // server's own lines become the error.
        if (accueil.code != 0)
            m_erreur = accueil.lignes.join(QLatin1Char('\n'));
        clore();
        return Ouverture::Echec;
    }
    if (!ecrire("EHLO " + nomEhlo + "\r\n"))
        return Ouverture::Echec;
    const Reponse ehlo = lireReponse();
    bool pipeline = false;
    bool starttls = false;
    m_smtpUtf8 = false;
    for (const QString& ligne : ehlo.lignes) {
        // Drops the code and its separator, then keeps the first word: "250-size 1000" gives
        // "SIZE".
        const QString extension = ligne.mid(4).trimmed().section(QLatin1Char(' '), 0, 0).toUpper();
        pipeline = pipeline || extension == QLatin1String("PIPELINING");
        starttls = starttls || extension == QLatin1String("STARTTLS");
        m_smtpUtf8 = m_smtpUtf8 || extension == QLatin1String("SMTPUTF8");
    }
    // An offer of STARTTLS rules the server out even when it has PIPELINING. A refused EHLO also
    // counts as SansPipeline, while code 0 means that the connection itself failed.
    if (ehlo.code != 250 || !pipeline || starttls) {
        fermer();
        return ehlo.code == 0 ? Ouverture::Echec : Ouverture::SansPipeline;
    }
    return Ouverture::Ouvert;
}

bool CanalSmtpPipeline::ecrire(QByteArrayView octets)
{
    qsizetype envoye = 0;
    while (envoye < octets.size()) {
        // The limit applies to each wait for room, not to the whole write. On failure the
        // connection is closed, because part of a command may already have gone out.
        if (!attendre(false, m_delaiReponseMs)) {
            clore();
            return false;
        }
        // send may take only part of the bytes, and the next turn starts after them. MSG_NOSIGNAL
        // turns a write to a closed connection into an error instead of a SIGPIPE that would end
        // the process.
        const ssize_t n = ::send(m_socket, octets.constData() + envoye,
                                 static_cast<size_t>(octets.size() - envoye), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            m_erreur = texteErreurSysteme(errno);
            clore();
            return false;
        }
        envoye += n;
    }
    return true;
}

// With "250-a\r\n250 b\r\n354 " in the buffer, two lines of 7 bytes are taken, the reply is
// complete with 14 bytes, and "354 " stays for the next call.
CanalSmtpPipeline::Lecture CanalSmtpPipeline::LireReponseTampon(QByteArray& tampon, Reponse& reponse,
                                                                QByteArray* ligneInvalide,
                                                                QString* depassement)
{
    qsizetype debut = 0;
    Lecture lecture = Lecture::Incomplete;
    for (;;) {
        const qsizetype fin = tampon.indexOf('\n', debut);
        // A line still unended counts: a server that never ends one is stopped at the bound.
        const qsizetype octetsLigne = (fin < 0 ? tampon.size() : fin + 1) - debut;
        // Checked before the line is taken, with its bytes counted in. Only an ended line adds to
        // the line count.
        if (const QString trop = DepassementReponseSmtp(reponse.lignes.size() + (fin < 0 ? 0 : 1),
                                                        reponse.octets + octetsLigne, octetsLigne);
            !trop.isEmpty()) {
            if (depassement)
                *depassement = trop;
            lecture = Lecture::Depassement;
            break;
        }
        if (fin < 0)
            break;
        QByteArrayView ligne(tampon.constData() + debut, fin - debut);
        if (ligne.endsWith('\r'))
            ligne.chop(1);
        debut = fin + 1;
        reponse.octets += octetsLigne;
        const LigneReponseSmtp lue = LireLigneReponseSmtp(ligne);
        if (!lue.valide) {
            if (ligneInvalide)
                *ligneInvalide = ligne.toByteArray();
            lecture = Lecture::Invalide;
            break;
        }
        reponse.lignes.append(QString::fromUtf8(ligne));
        // The code is set from the last line only, so it stays 0 for as long as the reply is
        // unfinished.
        if (lue.derniere) {
            reponse.code = lue.code;
            lecture = Lecture::Complete;
            break;
        }
    }
    // One removal for all the lines read; an unended line starts at debut and is kept until more
    // bytes arrive.
    tampon.remove(0, debut);
    return lecture;
}

CanalSmtpPipeline::Reponse CanalSmtpPipeline::lireReponse()
{
    Reponse reponse;
    m_erreurProtocole = false;
    // One time limit for the whole reply: a server that keeps sending never lets a wait expire.
    QElapsedTimer chrono;
    chrono.start();
    for (;;) {
        QByteArray ligneInvalide;
        QString depassement;
        // The buffer is tried before the socket, since the replies to pipelined commands often
        // arrive together and the next one may already be there.
        switch (LireReponseTampon(m_tampon, reponse, &ligneInvalide, &depassement)) {
        case Lecture::Complete:
            m_derniereReponse = reponse;
            return reponse;
        case Lecture::Invalide:
            // Nothing after it can be trusted to belong to the commands sent.
            m_erreurProtocole = true;
            m_erreur = QStringLiteral("the server sent a line that is not an SMTP reply: \"%1\"")
                           .arg(TexteLigneRecue(ligneInvalide));
            clore();
            return {};
        case Lecture::Depassement:
            m_erreurProtocole = true;
            m_erreur = depassement;
            clore();
            return {};
        case Lecture::Incomplete:
            break;
        }
        const qint64 reste = m_delaiReponseMs - chrono.elapsed();
        if (m_socket < 0 || reste <= 0 || !attendre(true, static_cast<int>(reste))) {
            if (m_socket < 0 && m_erreur.isEmpty())
                m_erreur = QStringLiteral("not connected");
            // attendre's text names only the time that was left, so it is rewritten with the full
            // limit. Bytes counted in the reply or waiting in the buffer show that an answer had
            // begun.
            if (m_socket >= 0 && (reste <= 0 || m_delaiDepasse)) {
                m_delaiDepasse = true;
                m_erreur = reponse.octets == 0 && m_tampon.isEmpty()
                               ? QStringLiteral("no answer within %1 ms").arg(m_delaiReponseMs)
                               : QStringLiteral("the reply did not end within %1 ms").arg(m_delaiReponseMs);
            }
            clore();
            return {};
        }
        char octets[16384];
        const ssize_t n = ::recv(m_socket, octets, sizeof(octets), 0);
        // Zero bytes means that the server ended the stream. EAGAIN and EINTR just lead to another
        // wait within the same time limit.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            m_erreur =
                n == 0 ? QStringLiteral("the server closed the connection") : texteErreurSysteme(errno);
            clore();
            return {};
        }
        if (n > 0)
            m_tampon.append(octets, n);
    }
}

// Reading the reply to QUIT can replace the last reply and the error text, so a caller that needs
// them reads them first.
void CanalSmtpPipeline::fermer()
{
    if (m_socket >= 0 && ecrire("QUIT\r\n")) {
        // A short wait: the reply to QUIT says nothing about any mail.
        const int delai = m_delaiReponseMs;
        // lireReponse takes its limit from this member, so it is lowered for one call and then put
        // back: 30000 becomes 1000, 500 stays 500.
        m_delaiReponseMs = qMin(delai, 1000);
        lireReponse();
        m_delaiReponseMs = delai;
    }
    clore();
}

// ".a\n.b" becomes "..a\n..b\r\n.\r\n". An empty message gives just "\r\n.\r\n", so FinData is
// present in that case too.
QByteArray CanalSmtpPipeline::ContenuData(QByteArrayView message, QByteArrayView suite)
{
    // Built in one buffer: mails go out at thousands a second and line starts are found with memchr.
    QByteArray contenu;
    // Leaves room for one added dot per 64 bytes, and 5 bytes for the last line end and the "."
    // line.
    contenu.reserve(message.size() + message.size() / 64 + 5 + suite.size());
    const char* debut = message.data();
    const char* const fin = debut + message.size();
    if (debut != fin && *debut == '.')
        contenu.append('.');
    for (const char* p = debut; p != fin;) {
        const auto* saut = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(fin - p)));
        if (!saut)
            break;
        p = saut + 1;
        if (p != fin && *p == '.') {
            // Copies everything up to this line start, adds the extra dot, and restarts the
            // pending run at the original dot, which is copied with the next run.
            contenu.append(debut, p - debut);
            contenu.append('.');
            debut = p;
        }
    }
    contenu.append(debut, fin - debut);
    // A message that already ends with CRLF gets no second one, which would add an empty line to
    // the mail.
    if (!contenu.endsWith("\r\n"))
        contenu.append("\r\n");
    contenu.append(".\r\n");
    contenu.append(suite);
    return contenu;
}
