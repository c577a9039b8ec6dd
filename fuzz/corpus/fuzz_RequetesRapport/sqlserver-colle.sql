select 1 from t where 1=1.0delete from t
