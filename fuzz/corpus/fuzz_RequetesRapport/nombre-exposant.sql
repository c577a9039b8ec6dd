select 1e1into dumpfile 'x.txt'
