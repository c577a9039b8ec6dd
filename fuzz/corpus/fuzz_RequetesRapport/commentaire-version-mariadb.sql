select 1 /*M!100000into outfile 'x.txt'*/
