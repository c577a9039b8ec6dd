select 1 /*!50000into outfile 'x.txt'*/
