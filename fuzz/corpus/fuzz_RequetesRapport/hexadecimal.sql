select 0x1Finto @v, 1exec x
