"""A first look at zelvo: start the solver library and create a problem."""

import zelvo

print("zelvo solver library", zelvo.getVersion())
print(zelvo.getBanner())

with zelvo.problem(name="hello") as p:
    print("created problem", str(p))

print("library levels remain after free():", zelvo.free())
