#include "database/dataset/ModeleTableDonnees.h"

#include "core/BoiteMessage.h"
#include "database/dataset/Abandon.h"
#include "database/dataset/DataSet.h"

#include <QMetaMethod>

ModeleTableDonnees::ModeleTableDonnees(DataSet& dataset, QObject* parent)
    : QAbstractTableModel(parent), m_dataset(dataset), m_vivant(&dataset)
{
    connect(&m_dataset, &QObject::destroyed, this, [this] {
        beginResetModel();
        m_colonnes.clear();
        endResetModel();
    });
    ReconstruireColonnes();
    connect(&m_dataset, &DataSet::rowsReset, this, &ModeleTableDonnees::Reinitialiser);
    connect(&m_dataset, &DataSet::rowChanged, this, [this](int ligne) {
        if (ligne >= 0 && ligne < rowCount() && !m_colonnes.isEmpty())
            Q_EMIT dataChanged(index(ligne, 0), index(ligne, columnCount() - 1));
    });
}

void ModeleTableDonnees::ReconstruireColonnes()
{
    m_colonnes.clear();
    if (!m_vivant)
        return;
    for (int i = 0; i < m_dataset.FieldCount(); ++i)
        if (m_dataset.Field(i).Visible)
            m_colonnes << &m_dataset.Field(i);
}

void ModeleTableDonnees::Reinitialiser()
{
    m_erreurSignalee = false;
    beginResetModel();
    ReconstruireColonnes();
    endResetModel();
}

ChampDonnees* ModeleTableDonnees::Champ(int colonne) const
{
    return colonne >= 0 && colonne < m_colonnes.size() ? m_colonnes[colonne] : nullptr;
}

int ModeleTableDonnees::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_vivant || !m_dataset.Active() ? 0 : m_dataset.RowCount();
}

int ModeleTableDonnees::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_vivant || !m_dataset.Active() ? 0 : static_cast<int>(m_colonnes.size());
}

QVariant ModeleTableDonnees::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    ChampDonnees* champ = m_colonnes[index.column()];
    if (role == Qt::TextAlignmentRole)
        return champ->IsNumeric() ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    QString texte;
    try {
        m_dataset.WithRow(index.row(),
                          [&] { texte = role == Qt::EditRole ? champ->Text() : champ->DisplayText(); });
    } catch (const std::exception& erreur) {
        // Blank until the next refresh (a row another station removed meanwhile, a lost
        // connection); the reason is told once, after the painting that met it.
        if (!m_erreurSignalee) {
            m_erreurSignalee = true;
            const QString message = QString::fromStdString(erreur.what());
            auto* modele = const_cast<ModeleTableDonnees*>(this);
            QMetaObject::invokeMethod(
                modele, [modele, message] { modele->SignalerErreur(message); }, Qt::QueuedConnection);
        }
        return {};
    }
    return texte;
}

QVariant ModeleTableDonnees::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_colonnes.size() ? m_colonnes[section]->Label() : QVariant();
    return section + 1;
}

Qt::ItemFlags ModeleTableDonnees::flags(const QModelIndex& index) const
{
    Qt::ItemFlags drapeaux = QAbstractTableModel::flags(index);
    if (!index.isValid())
        return drapeaux;
    const ChampDonnees* champ = Champ(index.column());
    if (champ && !m_dataset.ReadOnly() && !champ->ReadOnly && champ->Kind() == ChampDonnees::Genre::Donnee)
        drapeaux |= Qt::ItemIsEditable;
    return drapeaux;
}

bool ModeleTableDonnees::setData(const QModelIndex& index, const QVariant& valeur, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    ChampDonnees* champ = Champ(index.column());
    try {
        const bool ligneEnCours = (m_dataset.CurrentState() == DataSet::State::Insert ||
                                   m_dataset.CurrentState() == DataSet::State::Edit) &&
                                  m_dataset.CurrentRow() == index.row();
        if (!ligneEnCours)
            m_dataset.SetRecNo(index.row() + 1);
        m_dataset.Edit();
        champ->SetText(valeur.toString());
        if (m_validationImmediate)
            m_dataset.Post();
        return true;
    } catch (const Abandon&) {
        return false;
    } catch (const std::exception& erreur) {
        SignalerErreur(QString::fromStdString(erreur.what()));
        return false;
    }
}

void ModeleTableDonnees::SignalerErreur(const QString& message)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&ModeleTableDonnees::erreurEdition)))
        Q_EMIT erreurEdition(message);
    else
        boiteMessage().erreur(message);
}
