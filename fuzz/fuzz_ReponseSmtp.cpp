// SMTP replies as a server sends them: any bytes are read without a crash and in linear time, into
// whole replies whose every line is a reply line and whose code is that of the last, or stopped at
// the first line that is not a reply or the first reply past the bounds (a line, even unended, too
// long; too many lines or bytes); what is kept stays within those bounds; the same whether the bytes
// come at once or by blocks of a few (the first byte picks the block size).
#include "Verifier.h"
#include "campaigns/CanalSmtpPipeline.h"
#include "campaigns/LigneReponseSmtp.h"

#include <QList>

#include <array>

namespace {

struct Lu
{
    QList<CanalSmtpPipeline::Reponse> reponses;
    bool invalide = false;
    bool depasse = false;
    QByteArray ligneInvalide;
    QString depassement;
    QByteArray reste;
};

Lu LireTout(QByteArrayView octets, qsizetype bloc)
{
    Lu lu;
    QByteArray tampon;
    CanalSmtpPipeline::Reponse reponse;
    for (qsizetype debut = 0; debut < octets.size() && !lu.invalide && !lu.depasse; debut += bloc) {
        tampon.append(octets.sliced(debut, qMin(bloc, octets.size() - debut)));
        for (;;) {
            const CanalSmtpPipeline::Lecture lecture =
                CanalSmtpPipeline::LireReponseTampon(tampon, reponse, &lu.ligneInvalide, &lu.depassement);
            if (lecture == CanalSmtpPipeline::Lecture::Complete) {
                lu.reponses.append(reponse);
                reponse = {};
                continue;
            }
            lu.invalide = lecture == CanalSmtpPipeline::Lecture::Invalide;
            lu.depasse = lecture == CanalSmtpPipeline::Lecture::Depassement;
            // What a reply in progress keeps.
            VERIFIER(reponse.lignes.size() <= BornesReponseSmtp::lignes);
            VERIFIER(reponse.octets <= BornesReponseSmtp::octets);
            break;
        }
    }
    if (!lu.invalide && !lu.depasse)
        lu.reste = tampon;
    return lu;
}

void VerifierReponse(const CanalSmtpPipeline::Reponse& reponse)
{
    VERIFIER(reponse.code >= 200 && reponse.code <= 599);
    VERIFIER(!reponse.lignes.isEmpty());
    VERIFIER(reponse.lignes.size() <= BornesReponseSmtp::lignes);
    VERIFIER(reponse.octets <= BornesReponseSmtp::octets);
    for (qsizetype i = 0; i < reponse.lignes.size(); ++i) {
        const LigneReponseSmtp lue = LireLigneReponseSmtp(reponse.lignes.at(i).toUtf8());
        VERIFIER(lue.valide);
        VERIFIER(lue.derniere == (i + 1 == reponse.lignes.size()));
    }
    const LigneReponseSmtp derniere = LireLigneReponseSmtp(reponse.lignes.constLast().toUtf8());
    VERIFIER(derniere.code == reponse.code);
}

} // namespace

static int executer(const uint8_t* donnees, size_t taille)
{
    if (taille < 1)
        return 0;
    const qsizetype bloc = std::array<qsizetype, 8>{1, 2, 3, 4, 5, 8, 17, 64}[donnees[0] % 8];
    const QByteArrayView octets(reinterpret_cast<const char*>(donnees) + 1, qsizetype(taille - 1));
    const Lu entier = LireTout(octets, qMax<qsizetype>(octets.size(), 1));
    for (const CanalSmtpPipeline::Reponse& reponse : entier.reponses)
        VerifierReponse(reponse);
    // Nothing read but complete lines: what is left holds no line end.
    if (!entier.invalide && !entier.depasse) {
        VERIFIER(!entier.reste.contains('\n'));
        VERIFIER(entier.reste.size() <= BornesReponseSmtp::octetsLigne);
    }
    VERIFIER(entier.depasse == !entier.depassement.isEmpty());
    const Lu parBlocs = LireTout(octets, bloc);
    VERIFIER(parBlocs.invalide == entier.invalide);
    VERIFIER(parBlocs.depasse == entier.depasse);
    VERIFIER(parBlocs.depassement == entier.depassement);
    VERIFIER(parBlocs.ligneInvalide == entier.ligneInvalide);
    VERIFIER(parBlocs.reste == entier.reste);
    VERIFIER(parBlocs.reponses.size() == entier.reponses.size());
    for (qsizetype i = 0; i < entier.reponses.size(); ++i) {
        VERIFIER(parBlocs.reponses.at(i).code == entier.reponses.at(i).code);
        VERIFIER(parBlocs.reponses.at(i).lignes == entier.reponses.at(i).lignes);
    }
    TexteLigneRecue(octets);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille)
{
    return VerifierLineaire([&] { return executer(donnees, taille); });
}
