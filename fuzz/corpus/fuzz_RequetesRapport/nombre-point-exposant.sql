select 1.e1into @v from t where a = 1.5E-3
