import Reader.Mine

// The hub on its own route ("/mine"), with a back button.
MinePage {
    standalone: true
}
