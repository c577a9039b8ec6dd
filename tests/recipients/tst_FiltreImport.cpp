// The rule an Outlook source adds for itself, and its evaluation on rows.
#include "database/ChampTable.h"
#include "database/SGBD.h"
#include "recipients/FiltreImport.h"

#include <QTest>

namespace {

// Checks when FiltreImport::AvecConditionOutlook adds a rule to a list of rules, and what the
// resulting filter then accepts. A source that only knows its column names stands in for a real
// one: the filter is built from the rules and that source, and the rows are handed directly to
// Accepter.
class SourceFixe : public SourceImport
{
public:
    explicit SourceFixe(const QStringList& noms)
    {
        for (const QString& nom : noms)
            m_colonnes.append({nom, TypeColonneSource::Texte, 255});
    }
    const QList<ColonneSource>& Colonnes() const override { return m_colonnes; }
    void Rembobiner() override {}
    // No rows are needed from the source, so reading ends at once.
    bool Suivant(QStringList&) override { return false; }

private:
    QList<ColonneSource> m_colonnes;
};

} // namespace

class tst_FiltreImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void conditionOutlook_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("affectees");
        QTest::addColumn<bool>("ajoutee");
        QTest::newRow("outlook, column unmapped") << int(SGBD::CodeOutlook) << QStringList{"E-mail"} << true;
        // The mapped name differs in case from the source's column, including the accented letter,
        // so a comparison that folds only ASCII would wrongly add the rule.
        QTest::newRow("outlook, column mapped, other case")
            << int(SGBD::CodeOutlook)
            << QStringList{"E-mail", QStringLiteral(u"TYPE DE MESSAGERIE \u00c9LECTRONIQUE")} << false;
        QTest::newRow("another kind") << int(SGBD::CodeTexte) << QStringList{"E-mail"} << false;
    }
    void conditionOutlook()
    {
        QFETCH(int, code);
        QFETCH(QStringList, affectees);
        QFETCH(bool, ajoutee);
        const QStringList colonnes{"E-mail", QStringLiteral(u"Type de messagerie \u00e9lectronique")};
        const QList<RegleFiltre> avant{{"E-mail", "Contain", ".fr", ChampTable::Texte}};
        const QList<RegleFiltre> regles =
            FiltreImport::AvecConditionOutlook(avant, code, colonnes, affectees);
        // One rule goes in, so a size of 2 means that one was added.
        QCOMPARE(regles.size(), ajoutee ? 2 : 1);
        // The rule holds beside the others: only .fr addresses of type SMTP remain.
        const SourceFixe source(colonnes);
        const FiltreImport filtre(regles, source);
        // Values follow the order of colonnes: the address, then the message type.
        QVERIFY(filtre.Accepter({"a@b.fr", "SMTP"}));
        QVERIFY(filtre.Accepter({"a@b.fr", "smtp"}));
        QVERIFY(!filtre.Accepter({"a@b.com", "SMTP"}));
        // Type "EX" tells the two cases apart: it is refused when the rule was added and passes
        // when only the ".fr" rule applies.
        QCOMPARE(filtre.Accepter({"a@b.fr", "EX"}), !ajoutee);
    }
    void sansLaColonne()
    {
        // A source without that column gets no rule, which it could not evaluate.
        QCOMPARE(FiltreImport::AvecConditionOutlook({}, SGBD::CodeOutlook, {"E-mail"}, {}).size(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_FiltreImport)
#include "tst_FiltreImport.moc"
