select 1.5 as a, .5 as b, 2. as c, 1e3 as d, 2e+2 as f, 0x1F as g from t where a > 0.25
