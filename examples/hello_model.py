"""A first zelvo model: a small production plan solved end to end.

Two products earn 3 and 2 per unit; they share 4 hours of machine time (one hour each) and
9 units of material (one and three units). At most 3 units of the first can be sold.
"""

import zelvo

print("zelvo solver library", zelvo.getVersion())
print(zelvo.getBanner())

with zelvo.problem(name="production", sense=zelvo.maximize) as p:
    p.controls.outputdetail = 0  # keep the solver's log out of the example's output
    x = p.addVariable(name="first")
    y = p.addVariable(name="second")
    machine, material = p.addConstraint(x + y <= 4, x + 3 * y <= 9)
    p.addConstraint(x <= 3)
    p.setObjective(3 * x + 2 * y)
    solvestatus, solstatus = p.optimize()
    print("solve status:", solvestatus.name, "- solution status:", solstatus.name)
    print("profit:", p.attributes.objval)
    print("plan:", {v.name: value for v, value in zip((x, y), p.getSolution([x, y]))})
    print("shadow prices (machine, material):", p.getDuals([machine, material]))
