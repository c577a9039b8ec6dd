insert into Dossiers ([Indice Dossier],[Dossier],[Verrou],[Deleted]) values (1,'Default',0,0)
