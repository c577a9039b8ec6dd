#pragma once

#include "database/dataset/DataSet.h"

#include <vector>

// The dataset events a rules object set, so that it can empty them again when it dies and no
// dataset calls into a destroyed object.
class GestionnairesInstalles
{
public:
    GestionnairesInstalles() = default;
    ~GestionnairesInstalles() { Retirer(); }
    GestionnairesInstalles(const GestionnairesInstalles&) = delete;
    GestionnairesInstalles& operator=(const GestionnairesInstalles&) = delete;

    // Notes the event and gives it back to be set.
    DataSet::Event& Noter(DataSet::Event& evenement)
    {
        m_evenements.push_back(&evenement);
        return evenement;
    }
    DataSet::ErrorEvent& Noter(DataSet::ErrorEvent& evenement)
    {
        m_evenementsErreur.push_back(&evenement);
        return evenement;
    }

    // Empties every noted event.
    void Retirer()
    {
        for (DataSet::Event* evenement : m_evenements)
            *evenement = nullptr;
        for (DataSet::ErrorEvent* evenement : m_evenementsErreur)
            *evenement = nullptr;
        m_evenements.clear();
        m_evenementsErreur.clear();
    }

private:
    std::vector<DataSet::Event*> m_evenements;
    std::vector<DataSet::ErrorEvent*> m_evenementsErreur;
};
