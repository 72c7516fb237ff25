"""The package's exceptions."""


class RecordError(ValueError):
    """A record, a value or a signal the library or the package cannot work with.

    Raised for bytes that are not a record, waveforms that do not decode, edits
    the library refuses, values that do not fit an item, and signals that
    cannot be encoded. Missing files raise :class:`FileNotFoundError` instead.
    """
