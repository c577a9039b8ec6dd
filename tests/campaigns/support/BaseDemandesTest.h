#pragma once

#include "support/BaseDeTest.h"

#include <QString>

// The shared test database for the demand-queue tests: on SQLite the file is "data/email.db" of the
// private folder, so that "application/" there is a program folder beside it.
class BaseDemandesTest : public BaseDeTest
{
public:
    explicit BaseDemandesTest(Genre genre);

    int Compter(const QString& condition);
    // One DmdInterProcess row; ageJours moves its Date into the past.
    void InsererDemande(int idNumber, int dmd, int destination, const QString& infos = {},
                        double ageJours = 0, int param1 = 0, int param2 = 0);
};
