#pragma once

#include <QStringList>

class SGBD;

// The stations of the station filters: "All" then the distinct Poste values of the campaign rows in
// ascending order; empty on Access, whose filters stay empty.
QStringList ListerPostesSuivis(SGBD& sgbd);
