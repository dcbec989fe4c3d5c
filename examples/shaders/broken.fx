// Does not compile: the second line lacks its semicolon, found at the token after it (line 3).
float Strength = 0.5
float Other;
technique T { pass P0 { } }
