"""The figures in what a program printed, for the tests that sum them up:
{(figure, checkpoint): [values]}, the figure one of "frequency", "mean" and
"deviation" (markov_exp) or "ratio" (disc_report, disc_table). It reads
values, not the form: the end-to-end tests hold the form to the model."""

CHECKPOINTS = (100, 200, 500, 1000)


def figures(program, text):
    found = {}

    def add(figure, values):
        for m, value in zip(CHECKPOINTS, values):
            found.setdefault((figure, m), []).append(float(value))

    for line in text.split("\n"):
        fields = line.split("\t")
        if program == "markov_exp":
            if line.startswith("\t"):  # a row: tab, experiment, four frequencies, tab
                add("frequency", fields[2:6])
            elif line.startswith("Mittelwert"):
                add("mean", fields[1:5])
            elif line.startswith("Standartabweichung"):
                add("deviation", fields[1:5])
        elif program == "disc_report":
            if line.startswith("m = "):
                m, ratio = line[len("m = "):].split("  Sm = ")
                found.setdefault(("ratio", int(m)), []).append(float(ratio))
        elif len(fields) == 3:
            found.setdefault(("ratio", int(fields[1])), []).append(float(fields[2]))
    return found
