#pragma once

#include <QString>

// The program's own values ("IdMsg", "SendViaASP", "Maximize", "Top", "Left", "Height", "Width")
// in the user's registry store (StockRegistre). Reads change the target only when the value can
// be read, so the caller's prior content is the default; writes and reads never report a failure.
void LireEntierRegistre(const QString& nom, int& valeur);
void EcrireEntierRegistre(const QString& nom, int valeur);
// Booleans are stored as integers, 1 for true and 0 for false; any non-zero integer reads true.
void LireBooleenRegistre(const QString& nom, bool& valeur);
void EcrireBooleenRegistre(const QString& nom, bool valeur);
