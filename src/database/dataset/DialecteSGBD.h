#pragma once

#include "database/dataset/DialecteSQL.h"

class SGBD;

// The dialect of an SGBD object: its translation, true value, lock and connection settings, so
// that datasets on the application's connections write as every other statement does.
class DialecteSGBD : public DialecteSQL
{
public:
    // The object must outlive the datasets that use the dialect.
    explicit DialecteSGBD(SGBD& sgbd);

    QString TraduireSQL(const QString& sql) const override;
    QVariant ValeurLiee(const QVariant& valeur) const override;
    bool ValeursDansLeTexte() const override;
    int ValeurVrai() const override;
    QString ClausePagination(qint64 nombre, qint64 debut) const override;
    void OuvrirConnexion(QSqlDatabase& connexion) const override;
    std::recursive_mutex* Verrou() const override;

private:
    SGBD& m_sgbd;
};
