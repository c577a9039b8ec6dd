/*
 * Lets queue tests add DmdInterProcess rows of a chosen age and count those that match a
 * condition, on a database prepared by the base class.
 */
#include "BaseDemandesTest.h"

#include "database/SGBD.h"

#include <QDateTime>

BaseDemandesTest::BaseDemandesTest(Genre genre)
    : BaseDeTest(genre, PreparationBaseDeTest(QStringLiteral("email_dmd"), QStringLiteral("scripts"),
                                              QStringLiteral("data/email.db")))
{
}

int BaseDemandesTest::Compter(const QString& condition)
{
    return sgbd().CompterEnregistrements(QStringLiteral("DmdInterProcess"), condition);
}

void BaseDemandesTest::InsererDemande(int idNumber, int dmd, int destination, const QString& infos,
                                      double ageJours, int param1, int param2)
{
    // Days become seconds before the cut to a whole number, so fractions count: 2.5 days is 216000
    // s before now, and 0 is the present moment.
    const QDateTime moment = QDateTime::currentDateTime().addSecs(-qint64(ageJours * 86400));
    sgbd().ExecuterRequeteFormat(
        QStringLiteral("insert into DmdInterProcess (IdNumber, Dmd, Param1, Param2, "
                       "Destination, Infos, [Date]) values (%d, %d, %d, %d, %d, %s, %s)"),
        idNumber, dmd, param1, param2, destination, sgbd().FormaterTexteSQL(infos),
        sgbd().FormaterDateHeureSQL(moment));
}
