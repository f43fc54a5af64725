"""Checks of the plain arguments the package's functions take."""
import operator


def whole_number(value, name, allowed=""):
    """`value` as an int, or ValueError saying what `name` must be."""
    try:
        return operator.index(value)
    except TypeError:
        wanted = f"a whole number {allowed}" if allowed else "a whole number"
        raise ValueError(f"{name} must be {wanted}; got {value!r}") from None
