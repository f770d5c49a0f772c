console.log("load: later")
