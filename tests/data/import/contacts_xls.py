#!/usr/bin/python3
# Writes contacts.xls, the Excel 97-2003 workbook of the import reader's tests
# (Debian's python3-xlwt: there is no C writer for the old format).
import os
import xlwt

book = xlwt.Workbook(encoding="utf-8")
autre = book.add_sheet("Autre")
autre.write(0, 0, "Ignored")
feuille = book.add_sheet("Contacts")
for colonne, nom in enumerate(["Email", "Nom", "Age"]):
    feuille.write(0, colonne, nom)
feuille.write(1, 0, "a@b.fr")
feuille.write(1, 1, "Zoë Déjà €")
feuille.write(1, 2, 42)
feuille.write(2, 0, "c@d.fr")
feuille.write(2, 2, 3.5)
book.save(os.path.join(os.path.dirname(os.path.abspath(__file__)), "contacts.xls"))
