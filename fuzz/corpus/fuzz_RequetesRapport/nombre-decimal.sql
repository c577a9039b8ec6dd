select 1.0into outfile 'x.txt'
