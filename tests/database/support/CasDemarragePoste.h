#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// The start-up work of a workstation, one table of cases for every database kind: a suite derives
// from it and gives the kind's "email.ini".
class CasDemarragePoste : public QObject
{
    Q_OBJECT

public:
    // The main of a suite: with EMAIL_TEST_COMPTEURS_PROGRAMME set the executable is the program
    // that compteursDUnProgrammeTue kills (it starts over that installation, opens a message and
    // the chooser, says "counted" and waits to be killed); else the suite runs.
    static int Principal(CasDemarragePoste& suite, int argc, char* argv[]);

protected:
    // "email.ini" of the kind; empty with the reason in *erreur when the kind cannot be reached.
    virtual QByteArray Ini(QString* erreur) = 0;

private Q_SLOTS:
    void init();
    void cleanup();
    void valeursDuPoste_data();
    void valeursDuPoste();
    void objetsPartagesEtDataSets();
    void demandesDeFinDeCetteInstallation();
    void dateDeCompactage_data();
    void dateDeCompactage();
    void compteursDUnProgrammeTue();

private:
    static int TenirCompteurs(const QString& programme, const QString& execution);
};
