#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// What Python's standard mail parser (/usr/bin/python3, email.policy.default) reads in a mail: the
// decoded headers, the part tree with decoded bodies and file names, and every defect it noticed.
// An empty object, with *erreur set, when the parser could not run.
QJsonObject AnalyserMime(const QByteArray& message, QString* erreur);

// "multipart/mixed(multipart/alternative(text/plain,text/html),application/pdf)".
QString DecrireArbreMime(const QJsonObject& noeud);
// The leaves of the tree, depth first.
QList<QJsonObject> FeuillesMime(const QJsonObject& noeud);
// The decoded bytes of a leaf.
QByteArray DonneesFeuille(const QJsonObject& feuille);
